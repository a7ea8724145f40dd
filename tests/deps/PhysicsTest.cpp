/*
 * Drops a sphere onto a static plane in a Bullet world and checks where it comes to rest.
 */
#include <btBulletDynamicsCommon.h>

#include <gtest/gtest.h>

TEST(Deps, BulletSphereFallsOntoGround) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0, -9.81f, 0));

    btStaticPlaneShape groundShape(btVector3(0, 1, 0), 0);
    btDefaultMotionState groundMotion;
    // A mass of 0 makes the body static, so gravity does not move it.
    btRigidBody ground(btRigidBody::btRigidBodyConstructionInfo(0, &groundMotion, &groundShape));
    world.addRigidBody(&ground);

    btSphereShape sphereShape(0.5f);
    btVector3 inertia(0, 0, 0);
    sphereShape.calculateLocalInertia(1, inertia);
    btDefaultMotionState sphereMotion(btTransform(btQuaternion::getIdentity(), btVector3(0, 2, 0)));
    btRigidBody sphere(btRigidBody::btRigidBodyConstructionInfo(1, &sphereMotion, &sphereShape, inertia));
    world.addRigidBody(&sphere);

    for (int i = 0; i < 60; ++i) {
        // Sixty fixed steps of 1/60 s simulate one second. The centre falls 1.5 m, from 2 to the
        // radius of 0.5.
        world.stepSimulation(1.0f / 60.0f, 1, 1.0f / 60.0f);
    }
    btTransform t;
    sphere.getMotionState()->getWorldTransform(t);
    const btScalar y = t.getOrigin().getY();
    // Dropped from 2 m, it lands after about 0.55 s and rests on the plane.
    EXPECT_NEAR(static_cast<double>(y), 0.5, 0.1) << "gravity or the ground contact is missing";

    // The bodies are declared after the world and so are destroyed before it. Removing them first
    // keeps the world from holding pointers to dead bodies.
    world.removeRigidBody(&sphere);
    world.removeRigidBody(&ground);
}
