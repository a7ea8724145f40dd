/*
 * Runs behaviour trees for entities that have a brain component. Each update gives an enabled
 * brain its own copy of its tree, refreshes its senses on a timer, then walks the tree through
 * tick, whose leaves move the entity, play clips or call scripts. perceive and makeNoise write
 * what was seen or heard into the brain, and condition nodes read it back. Nodes carry their
 * timers and counters from frame to frame in the brain's copy, while the cache holds the untouched
 * parsed trees. Scripts can remove or change a brain, so it is looked up again after they run.
 */
#include "gameplay/Ai.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/Log.h"
#include "ecs/AnimationComponents.h"
#include "ecs/GameplayComponents.h"
#include "ecs/PhysicsComponents.h"
#include "ecs/World.h"

namespace zv {

using nlohmann::json;

namespace {

// So far in the past that the age computed by knows_target exceeds any ordinary memory span.
constexpr double kForgotten = -1e9;

// A value of the wrong kind counts as missing: the string "3" gives the fallback, not 3.
float numberParam(const BtNode& node, const char* key, float fallback) {
    const auto it = node.params.find(key);
    return it != node.params.end() && it->is_number() ? float(it->get<double>()) : fallback;
}

std::string textParam(const BtNode& node, const char* key) {
    const auto it = node.params.find(key);
    return it != node.params.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Height is left out, so a goal straight above or below the entity counts as reached.
float horizontalDistance(Vec3 a, Vec3 b) { return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.z - a.z) * (b.z - a.z)); }

// The candidates a brain may see: AI targets, or, in a world without any,
// every character that is not itself a brain.
struct Candidate {
    Entity entity;
    // Borrowed from the target's component or from kPlayers, so a candidate must not outlive the
    // scan that built it.
    const std::string* team;
    float visibility;
};

// The team given to characters when the world has no AI targets; a brain whose team is this same
// string ignores them.
const std::string kPlayers = "joueurs";

}  // namespace

// m_world is taken from m_context because the parameter has already been moved from; this needs
// m_context to be declared before m_world.
AiSystem::AiSystem(AiContext context) : m_context(std::move(context)), m_world(m_context.world) {
    std::random_device device;
    m_random.seed(device());
}

// Scales a 32-bit draw by 2^-32: a draw of 2147483648 gives 0.5.
float AiSystem::uniform() { return float(double(m_random()) * (1.0 / 4294967296.0)); }

Vec3 AiSystem::worldPosition(Entity entity) const { return m_world.worldMatrix(entity).translation(); }

// Brains keep their target after losing sight of it, so it may have been destroyed since.
bool AiSystem::livingTarget(const AiBrainComponent& brain) const {
    return brain.target != Entity::kNone && m_world.alive(brain.target);
}

// Brains go on running the tree copies they hold; reloadTrees drops those as well.
void AiSystem::reset() {
    m_treeCache.clear();
    m_unknownWarned.clear();
    m_clock = 0.0;
}

void AiSystem::reloadTrees() {
    reset();
    // With its copy gone, a brain goes through obtainTree at its next update and starts with the
    // tree's initial node state.
    m_world.view<AiBrainComponent>().each([](Entity, AiBrainComponent& brain) { brain.runtimeTree.reset(); });
}

void AiSystem::obtainTree(AiBrainComponent& brain) {
    if (brain.tree.empty()) {
        brain.runtimeTree = std::make_shared<BtNode>(makeGuardTree());
        return;
    }
    // A reference to the map slot, so the assignment below fills the cache. The guard tree is
    // cached for an unreadable asset too, which limits the read and the warning to once until
    // reset.
    std::shared_ptr<const BtNode>& cached = m_treeCache[brain.tree];
    if (!cached) {
        const std::string text = m_context.readAsset ? m_context.readAsset(brain.tree) : std::string();
        std::optional<BtNode> tree = readBtText(text, "IA : arbre " + brain.tree);
        if (!tree) {
            log(LogLevel::Warn, "IA : arbre {} illisible, arbre de garde utilisé", brain.tree);
            tree = makeGuardTree();
        }
        cached = std::make_shared<const BtNode>(std::move(*tree));
    }
    // Copied because nodes hold timer, counter and index; with a shared tree, brains would advance
    // each other's waits.
    brain.runtimeTree = std::make_shared<BtNode>(*cached);
}

void AiSystem::update(float dt) {
    m_clock += double(dt);
    // A copy: scripts called from here may add and remove brains.
    const std::vector<Entity> brains = m_world.entitiesOf(&m_world.pool<AiBrainComponent>());
    for (const Entity e : brains) {
        // An earlier brain's script may have destroyed this entity or removed its brain since the
        // list was made.
        AiBrainComponent* brain = m_world.alive(e) ? m_world.tryGet<AiBrainComponent>(e) : nullptr;
        if (!brain || !brain->enabled) continue;
        // Home is where the entity stands at its first enabled update, and wandering is centred on
        // it.
        if (!brain->homeSet) {
            brain->home = worldPosition(e);
            brain->homeSet = true;
        }
        if (!brain->runtimeTree) obtainTree(*brain);
        brain->perceptionTimer -= dt;
        if (brain->perceptionTimer <= 0.0f) {
            // The next scan comes 0.15 to 0.25 s later; the random part keeps brains created
            // together from all casting rays in the same frame.
            brain->perceptionTimer = 0.15f + 0.1f * uniform();
            perceive(e, *brain);
            // The callbacks may have changed or removed the brain.
            brain = m_world.tryGet<AiBrainComponent>(e);
            if (!brain || !brain->enabled) continue;
            // A callback may have put a new brain in place, or called for a reload, leaving no
            // tree to run below.
            if (!brain->runtimeTree) obtainTree(*brain);
        }
        // Held here: a script may replace the brain's tree while it runs.
        const std::shared_ptr<BtNode> tree = brain->runtimeTree;
        tick(e, *brain, *tree, dt);
    }
}

// Picks the nearest candidate that passes the team, range, view cone and line-of-sight tests. The
// ray is cast last, only for candidates that passed the others.
void AiSystem::perceive(Entity entity, AiBrainComponent& brain) {
    const Vec3 eye = worldPosition(entity) + Vec3{0, brain.eye, 0};
    Vec3 forward{0, 0, -1};
    if (const TransformComponent* t = m_world.tryGet<TransformComponent>(entity))
        forward = normalize(rotate(normalize(t->rotation), Vec3{0, 0, -1}));
    // fov is the full angle in degrees: 120 gives the cosine of 60, so a direction counts as in
    // view when its dot product with forward is at least 0.5.
    const float cosHalf = std::cos(brain.fov * 0.5f * kPi / 180.0f);

    std::vector<Candidate> candidates;
    auto& targets = m_world.pool<AiTargetComponent>();
    // One AI target anywhere turns off the fallback to characters, even if it belongs to this
    // brain's own team.
    if (targets.size() > 0) {
        candidates.reserve(targets.size());
        for (size_t i = 0; i < targets.dense.size(); ++i)
            candidates.push_back({targets.dense[i], &targets.components[i].team, targets.components[i].visibility});
    } else {
        m_world.view<CharacterControllerComponent>().each([&](Entity e, CharacterControllerComponent&) {
            if (!m_world.has<AiBrainComponent>(e)) candidates.push_back({e, &kPlayers, 1.0f});
        });
    }

    Entity best = Entity::kNone;
    float bestDistance = 1e30f;
    for (const Candidate& c : candidates) {
        if (c.entity == entity || *c.team == brain.team || !(c.visibility > 0.0f)) continue;
        const Vec3 delta = worldPosition(c.entity) + Vec3{0, 1.2f, 0} - eye;
        const float d = length(delta);
        // Visibility scales the range: sight 20 at 0.5 reaches 10. The lower bound protects the
        // division by d below, and on equal distances the earlier candidate stays.
        if (d > brain.sight * c.visibility || d < 0.001f || !(d < bestDistance)) continue;
        const Vec3 direction = delta * (1.0f / d);
        if (dot(direction, forward) < cosHalf && d > 1.5f) continue;  // nearer than 1.5 m is noticed anyway
        AiRayHit hit;
        if (m_context.raycast && m_context.raycast(eye, direction, d, entity, hit)) {
            // The target's own colliders, or its children's, do not hide it.
            bool onTarget = false;
            Entity at = hit.entity;
            // Climbs from the collider that was hit through its parents. The limit of 16 steps
            // also ends the walk should the parent links form a loop.
            for (int n = 0; n < 16 && m_world.alive(at); ++n) {
                if (at == c.entity) {
                    onTarget = true;
                    break;
                }
                const TransformComponent* t = m_world.tryGet<TransformComponent>(at);
                if (!t) break;
                at = t->parent;
            }
            // A hit within half a unit of the aim point doesn't block: at d = 10, something at 9.6
            // is let through and something at 9.4 hides the target.
            if (!onTarget && hit.distance < d - 0.5f) continue;
        }
        best = c.entity;
        bestDistance = d;
    }

    const bool saw = brain.seesTarget;
    if (best != Entity::kNone) {
        brain.seesTarget = true;
        brain.target = best;
        brain.lastKnownPosition = worldPosition(best);
        brain.lastSeenTime = m_clock;
    } else {
        // Only the flag is cleared. Target, last position and time stay, which is what
        // knows_target and investigate work from.
        brain.seesTarget = false;
    }
    // Fires only when sight is gained or lost, not when one visible target replaces another. It
    // comes last because the script may remove the brain, after which the reference must not be
    // used.
    if (brain.seesTarget != saw && m_context.callScript)
        m_context.callScript(entity, brain.seesTarget ? "on_ai_spotted" : "on_ai_lost", brain.target);
}

// The ranges add up: radius 10 and hearing 5 reach a brain 15 away. Refreshing lastSeenTime makes
// knows_target succeed on a noise alone, and investigate then heads for its source.
void AiSystem::makeNoise(Vec3 position, float radius) {
    m_world.view<AiBrainComponent>().each([&](Entity e, AiBrainComponent& brain) {
        if (!brain.enabled || length(worldPosition(e) - position) > radius + brain.hearing) return;
        brain.heardNoise = true;
        brain.noisePosition = position;
        brain.lastKnownPosition = position;
        brain.lastSeenTime = m_clock;
    });
}

void AiSystem::face(Entity entity, float dx, float dz) {
    // Forward is -Z, so dx = 1, dz = 0 gives a yaw of -90 degrees, which faces +X. The whole
    // rotation is replaced, so pitch and roll are lost.
    if (TransformComponent* t = m_world.tryGet<TransformComponent>(entity))
        t->rotation = quatFromAxisAngle({0, 1, 0}, std::atan2(-dx, -dz));
}

// Uses the first means available: navigation agent, character controller, then the transform
// itself. The last one steps by m_dt, so tick must have set it.
bool AiSystem::moveToward(Entity entity, AiBrainComponent&, Vec3 goal, float speed, float arriveDistance) {
    const Vec3 from = worldPosition(entity);
    const float e = horizontalDistance(from, goal);
    if (e <= arriveDistance) {
        stopMoving(entity);
        return true;
    }
    NavAgentComponent* agent = m_world.tryGet<NavAgentComponent>(entity);
    if (agent && m_context.navigation.moveTo) {
        agent->speed = speed;
        agent->stopping = arriveDistance;
        const Vec3 d = agent->target - goal;
        // 0.25 is a squared distance: while the agent is moving and the goal has shifted by no
        // more than 0.5, its current path is kept instead of being requested again each frame.
        if (agent->moving && dot(d, d) <= 0.25f) return false;
        m_context.navigation.moveTo(entity, goal);
        return false;
    }
    const Vec3 direction = e > 1e-20f ? Vec3{goal.x - from.x, 0, goal.z - from.z} * (1.0f / e) : Vec3{};
    if (CharacterControllerComponent* controller = m_world.tryGet<CharacterControllerComponent>(entity)) {
        controller->moveVelocity = direction * speed;
        face(entity, direction.x, direction.z);
        return false;
    }
    if (TransformComponent* t = m_world.tryGet<TransformComponent>(entity)) {
        // By the frame's time, and never past the goal.
        t->position += direction * std::min(speed * m_dt, e);
        face(entity, direction.x, direction.z);
    }
    // Also false when this step lands on the goal; the distance test at the top reports arrival on
    // the next call.
    return false;
}

void AiSystem::stopMoving(Entity entity) {
    // Mirrors the choice in moveToward: an agent driven by navigation is stopped there and its
    // controller is left alone.
    if (NavAgentComponent* agent = m_world.tryGet<NavAgentComponent>(entity); agent && m_context.navigation.moveTo) {
        if (agent->moving && m_context.navigation.stopAgent) m_context.navigation.stopAgent(entity);
        return;
    }
    if (CharacterControllerComponent* controller = m_world.tryGet<CharacterControllerComponent>(entity))
        controller->moveVelocity = {};
}

// The script answers through the blackboard entry "__result": a boolean for success or failure, or
// "running". Anything else, or no entry, counts as success for "call" and failure for "lua".
BtStatus AiSystem::tickScript(Entity entity, Entity target, BtNode& node, bool isCall) {
    const std::string fn = textParam(node, "fn");
    if (fn.empty()) return BtStatus::Failure;
    const BtStatus fallback = isCall ? BtStatus::Success : BtStatus::Failure;
    if (m_context.callScript) m_context.callScript(entity, fn, target);
    AiBrainComponent* brain = m_world.tryGet<AiBrainComponent>(entity);
    if (!brain) return fallback;
    const auto it = brain->blackboard.find("__result");
    if (it == brain->blackboard.end()) return fallback;
    BtStatus status = fallback;
    if (it->second.is_string() && it->second.get<std::string>() == "running") status = BtStatus::Running;
    else if (it->second.is_boolean()) status = it->second.get<bool>() ? BtStatus::Success : BtStatus::Failure;
    // Removed once read, so an old answer isn't taken for the result of a later call.
    brain->blackboard.erase(it);
    return status;
}

// Shared by patrol and wander. It never returns Success: the node keeps running through moves and
// pauses, and fails only when a patrol point can't be found.
BtStatus AiSystem::tickRoam(Entity entity, AiBrainComponent& brain, BtNode& node, float dt, bool patrol) {
    brain.state = patrol ? "patrouille" : "flâne";
    if (node.timer > 0.0f) {
        node.timer -= dt;
        stopMoving(entity);
        return BtStatus::Running;
    }
    Vec3 goal;
    // A patrol without points wanders around home instead.
    if (patrol && !brain.patrol.empty()) {
        // The index only grows and is wrapped here: with 3 points, index 4 picks the second. A
        // missing point is skipped by advancing before failing, so the next tick tries the
        // following one.
        const Entity point = m_world.find(brain.patrol[brain.patrolIndex % brain.patrol.size()]);
        if (point == Entity::kNone) {
            ++brain.patrolIndex;
            return BtStatus::Failure;
        }
        goal = worldPosition(point);
    } else {
        const auto stored = brain.blackboard.find("__wander");
        const json* point = stored != brain.blackboard.end() ? &stored->second : nullptr;
        // Checked in full because a "set" node can write any key, this one included.
        const bool usable = point && point->is_array() && point->size() == 3 &&
                            std::all_of(point->begin(), point->end(), [](const json& v) { return v.is_number(); });
        // A nonzero counter means this node is already on its way to the stored point; zero makes
        // it choose a new one.
        if (node.counter != 0 && usable) {
            goal = {float((*point)[0].get<double>()), float((*point)[1].get<double>()), float((*point)[2].get<double>())};
        } else {
            const float r = numberParam(node, "radius", 8.0f);
            if (!(m_context.navigation.randomPointAround && m_context.navigation.randomPointAround(brain.home, r, goal))) {
                // Used when navigation offers no point: a random direction around home at up to r,
                // at home's own height.
                const float angle = 6.2832f * uniform();
                const float distance = r * uniform();
                goal = brain.home + Vec3{std::cos(angle) * distance, 0, std::sin(angle) * distance};
            }
            brain.blackboard["__wander"] = json::array({goal.x, goal.y, goal.z});
            node.counter = 1;
        }
    }
    if (moveToward(entity, brain, goal, numberParam(node, "speed", brain.walk), 0.6f)) {
        ++brain.patrolIndex;
        node.counter = 0;
        node.timer = numberParam(node, "wait", 1.5f);
    }
    return BtStatus::Running;
}

BtStatus AiSystem::tick(Entity entity, AiBrainComponent& brain, BtNode& node, float dt) {
    // Kept for moveToward, which isn't given the frame time.
    m_dt = dt;
    const std::string& type = node.type;
    // Scripts run by a child may move or remove the brain: children get it afresh.
    auto child = [&](BtNode& n) {
        AiBrainComponent* b = m_world.tryGet<AiBrainComponent>(entity);
        return b ? tick(entity, *b, n, dt) : BtStatus::Failure;
    };

    // Starts from the first child on each tick, so an earlier child that stops failing takes over
    // from a later one that was running.
    if (type == "selector") {
        for (BtNode& n : node.children)
            if (const BtStatus s = child(n); s != BtStatus::Failure) return s;
        return BtStatus::Failure;
    }
    // Also restarts from the first child, so leading conditions are checked again while a later
    // action runs. Without children it succeeds.
    if (type == "sequence") {
        for (BtNode& n : node.children)
            if (const BtStatus s = child(n); s != BtStatus::Success) return s;
        return BtStatus::Success;
    }
    if (type == "parallel") {
        bool running = false;
        for (BtNode& n : node.children) {
            const BtStatus s = child(n);
            // Children after the failing one aren't ticked in this pass.
            if (s == BtStatus::Failure) return s;
            running = running || s == BtStatus::Running;
        }
        return running ? BtStatus::Running : BtStatus::Success;
    }
    if (type == "random") {
        if (node.children.empty()) return BtStatus::Failure;
        // The pick is held while the child runs and dropped once it ends; the index test guards
        // the access below.
        if (node.counter < 1 || node.index >= node.children.size()) {
            node.index = m_random() % node.children.size();
            node.counter = 1;
        }
        const BtStatus s = child(node.children[node.index]);
        if (s != BtStatus::Running) node.counter = 0;
        return s;
    }

    if (type == "invert" || type == "succeed" || type == "repeat" || type == "cooldown") {
        if (node.children.empty()) return BtStatus::Failure;
        if (type == "cooldown") {
            // Time passes only on ticks that reach this node, and only a success of the child
            // starts the pause.
            node.timer -= dt;
            if (node.timer > 0.0f) return BtStatus::Failure;
            const BtStatus s = child(node.children[0]);
            if (s == BtStatus::Success) node.timer = numberParam(node, "seconds", 3.0f);
            return s;
        }
        const BtStatus s = child(node.children[0]);
        if (type == "invert")
            return s == BtStatus::Running ? s : (s == BtStatus::Success ? BtStatus::Failure : BtStatus::Success);
        if (type == "succeed") return s == BtStatus::Running ? s : BtStatus::Success;
        // "repeat": the count truncated toward zero; none, or below 1, repeats forever.
        const auto count = node.params.find("count");
        // A completed child counts whether it succeeded or failed. With count 3, the first two
        // completions return Running and the third returns Success.
        if (s != BtStatus::Running && count != node.params.end() && count->is_number()) {
            const double wanted = std::trunc(count->get<double>());
            if (wanted >= 1.0) {
                // Capped before the cast, which is undefined for a double too large for int32_t.
                const int32_t t = wanted >= double(std::numeric_limits<int32_t>::max())
                                      ? std::numeric_limits<int32_t>::max()
                                      : int32_t(wanted);
                if (++node.counter >= t) {
                    node.counter = 0;
                    return BtStatus::Success;
                }
            }
        }
        return BtStatus::Running;
    }

    // Conditions.
    if (type == "sees_target") return brain.seesTarget && livingTarget(brain) ? BtStatus::Success : BtStatus::Failure;
    if (type == "knows_target")
        return m_clock - brain.lastSeenTime <= double(brain.memory) ? BtStatus::Success : BtStatus::Failure;
    if (type == "hears") {
        const bool heard = brain.heardNoise;
        // Hearing uses up the noise, so a second "hears" node fails until makeNoise sets the flag
        // again.
        brain.heardNoise = false;
        return heard ? BtStatus::Success : BtStatus::Failure;
    }
    if (type == "near_target") {
        if (!livingTarget(brain)) return BtStatus::Failure;
        // Height counts here, whereas chase measures arrival on the ground plane, so the two can
        // disagree for a target on a ledge.
        return length(worldPosition(brain.target) - worldPosition(entity)) <= numberParam(node, "distance", brain.attack)
                   ? BtStatus::Success
                   : BtStatus::Failure;
    }
    if (type == "chance") return uniform() < numberParam(node, "p", 0.5f) ? BtStatus::Success : BtStatus::Failure;
    if (type == "var") {
        const auto it = brain.blackboard.find(textParam(node, "key"));
        if (it == brain.blackboard.end()) return BtStatus::Failure;
        if (const auto equals = node.params.find("equals"); equals != node.params.end())
            return it->second == *equals ? BtStatus::Success : BtStatus::Failure;
        // Without "equals", any stored value except false succeeds, including 0 and null.
        return it->second.is_boolean() && !it->second.get<bool>() ? BtStatus::Failure : BtStatus::Success;
    }

    if (type == "call" || type == "lua") return tickScript(entity, brain.target, node, type == "call");

    // Actions.
    if (type == "chase") {
        if (!livingTarget(brain)) return BtStatus::Failure;
        brain.state = "poursuite";
        if (moveToward(entity, brain, worldPosition(brain.target), numberParam(node, "speed", brain.run),
                       numberParam(node, "distance", brain.attack)))
            return BtStatus::Success;
        // Once sight is lost the node still makes this tick's move but fails, which lets a
        // selector go on to a later child such as investigate.
        return brain.seesTarget ? BtStatus::Running : BtStatus::Failure;
    }
    if (type == "investigate") {
        brain.state = "recherche";
        if (moveToward(entity, brain, brain.lastKnownPosition, numberParam(node, "speed", brain.walk * 1.4f), 1.0f)) {
            // Ages the memory out, so knows_target fails from now on and the same spot isn't
            // searched again.
            brain.lastSeenTime = kForgotten;
            return BtStatus::Success;
        }
        // Seeing a target ends the search with a failure, leaving room for another branch.
        return brain.seesTarget ? BtStatus::Failure : BtStatus::Running;
    }
    if (type == "patrol" || type == "wander") return tickRoam(entity, brain, node, dt, type == "patrol");
    if (type == "flee") {
        if (!livingTarget(brain)) return BtStatus::Failure;
        brain.state = "fuite";
        const Vec3 self = worldPosition(entity), threat = worldPosition(brain.target);
        if (horizontalDistance(self, threat) >= numberParam(node, "distance", 15.0f)) {
            stopMoving(entity);
            return BtStatus::Success;
        }
        const Vec3 away = normalize(Vec3{self.x - threat.x, 0, self.z - threat.z});
        // The goal is placed 4 units further off on each tick, so it recedes as the entity runs;
        // the distance test above, not arrival, ends the flight.
        moveToward(entity, brain, self + away * 4.0f, numberParam(node, "speed", brain.run), 0.1f);
        return BtStatus::Running;
    }
    if (type == "wait") {
        brain.state = "attente";
        // The counter marks a wait in progress. It is cleared at the end so that the next visit
        // starts the timer anew.
        if (node.counter == 0) {
            node.timer = numberParam(node, "seconds", 1.0f);
            node.counter = 1;
        }
        node.timer -= dt;
        stopMoving(entity);
        if (node.timer > 0.0f) return BtStatus::Running;
        node.counter = 0;
        return BtStatus::Success;
    }
    if (type == "face_target") {
        if (!livingTarget(brain)) return BtStatus::Failure;
        const Vec3 self = worldPosition(entity), target = worldPosition(brain.target);
        // When the two are almost on one vertical line there is no useful direction, so the
        // rotation is kept.
        if (horizontalDistance(self, target) > 0.001f) face(entity, target.x - self.x, target.z - self.z);
        return BtStatus::Success;
    }
    if (type == "stop") {
        stopMoving(entity);
        return BtStatus::Success;
    }
    if (type == "anim") {
        // Succeeds even without an animator, so a sequence isn't cut short by an entity that can't
        // play the clip.
        if (m_world.has<AnimatorComponent>(entity) && m_context.playAnimation)
            m_context.playAnimation(entity, textParam(node, "clip"), numberParam(node, "fade", 0.2f));
        return BtStatus::Success;
    }
    if (type == "set") {
        const auto value = node.params.find("value");
        // A missing "value" stores true, which a "var" node without "equals" accepts.
        brain.blackboard[textParam(node, "key")] = value != node.params.end() ? *value : json(true);
        return BtStatus::Success;
    }
    // Once per tree and kind: a tree runs every frame.
    if (m_unknownWarned.emplace(brain.tree, type).second) log(LogLevel::Warn, "IA : nœud inconnu « {} »", type);
    // Failing lets a selector pass over the unknown node to its next child.
    return BtStatus::Failure;
}

}  // namespace zv
