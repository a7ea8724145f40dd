#pragma once
// Procedural meshes: the engine's built-in shapes. Vertex order, texture
// coordinates and winding are relied on by scene content.

#include "render/MeshData.h"

namespace zv {

MeshData makeCubeMesh(Vec3 size);
MeshData makeSphereMesh(float radius, unsigned segments, unsigned rings);
MeshData makePlaneMesh(float size, float uvScale, unsigned subdivisions);
MeshData makeCylinderMesh(float radius, float height, unsigned segments);
MeshData makeTorusMesh(float radius, float tubeRadius, unsigned segments, unsigned sides);
// Tangents, then bounds.
MeshData finishPrimitiveMesh(MeshData&& mesh);

}  // namespace zv
