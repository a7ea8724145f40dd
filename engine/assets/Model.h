#pragma once
// An imported model shared by every entity that shows it: the node hierarchy,
// the renderer meshes and materials made from the file, skins, animation
// clips and model-space bounds. Read-only once its importer has returned it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/Math.h"
#include "ecs/Handles.h"
#include "render/MeshData.h"

namespace zv {

class Renderer;
class ModelResources;

struct ModelNode {
    std::string name;
    Vec3 translation{0, 0, 0};  // local, relative to the parent
    Quat rotation{0, 0, 0, 1};  // unit length
    Vec3 scale{1, 1, 1};
    int32_t parent = -1;  // index into Model::nodes, -1 for a root
    int32_t mesh = -1;    // index into Model::meshes, -1 when the node draws nothing
    int32_t skin = -1;    // index into Model::skins, -1 when not skinned
};

// One drawable part of a mesh.
struct ModelPrimitive {
    MeshHandle mesh;
    MaterialHandle material;
};

struct ModelSkin {
    std::vector<int32_t> joints;            // node index of each joint; VertexSkin joints index this list
    std::vector<Mat4> inverseBindMatrices;  // one per joint: mesh space to joint space at bind time
};

enum class TrackPath : uint8_t { Translation = 0, Rotation = 1, Scale = 2 };

struct AnimationTrack {
    int32_t node = -1;
    TrackPath path = TrackPath::Translation;
    uint8_t interpolate = 1;   // 1 blended between keys, 0 step
    std::vector<float> times;  // seconds from the clip's start
    std::vector<Vec4> values;  // xyz for translation and scale, the quaternion for rotation
};

struct AnimationClip {
    std::string name;
    float duration = 0;  // the largest last key time over the tracks
    std::vector<AnimationTrack> tracks;
};

// An image a material of the model names, kept so the texture can be made
// (again) by path; embedded images have an empty file.
struct ModelTextureRef {
    enum class Slot : uint8_t { BaseColor, Normal, MetallicRoughness, Occlusion, Emissive };
    MaterialHandle material;
    Slot slot = Slot::BaseColor;
    bool srgb = true;
    std::string file;  // UTF-8 path of the image file, empty when embedded
};

struct Model {
    std::string path;  // the asset path it was requested under; prefix of its mesh names
    std::vector<ModelNode> nodes;
    std::vector<int32_t> roots;
    std::vector<std::vector<ModelPrimitive>> meshes;  // in the file's mesh order; an entry may be empty
    std::vector<ModelSkin> skins;
    std::vector<AnimationClip> animations;
    Aabb bounds{{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};  // empty while max.x < min.x
    std::vector<ModelTextureRef> textures;
};

// "{path}#{mesh}.{primitive}": the name and source of an imported mesh.
std::string modelMeshKey(const std::string& modelPath, const std::string& meshName, size_t primitive);
// The weight clamped to [0, 1] as a 16-bit unsigned normalised value.
uint16_t unormWeight(float weight);
// Normalises the four weights (or leaves all zero) and packs them.
VertexSkin packSkin(const uint32_t joints[4], const float weights[4]);
// Grows box by b unless b is empty.
void expand(Aabb& box, const Aabb& b);

// Model-space node matrices for one import, each computed once. A parent
// chain that loops is cut (the node counts as a root) so the walk ends.
class NodeMatrices {
public:
    explicit NodeMatrices(const std::vector<ModelNode>& nodes);
    const Mat4& operator()(int32_t node);

private:
    const std::vector<ModelNode>& m_nodes;
    std::vector<Mat4> m_cache;
    std::vector<uint8_t> m_state;  // 0 not done, 1 in progress, 2 done
};

// Breaks every parent loop by making the node where the loop is detected a
// root, and drops parent, mesh and skin indices outside their lists. Returns
// the number of parent links cut.
size_t repairNodeLinks(Model& model);
// Model bounds from each primitive's object-space box (same layout as meshes).
void computeModelBounds(Model& model, const std::vector<std::vector<Aabb>>& primitiveBounds);

// True for ".glb", ".gltf", ".fbx" and ".obj", compared lower-cased.
bool isModelFile(const std::filesystem::path& file);
// ".fbx" and ".obj" go to the FBX/OBJ importer, everything else to glTF. On
// failure the importer's cause, in short, goes to *why.
std::shared_ptr<Model> loadModel(const std::filesystem::path& file, Renderer& renderer, const std::string& assetPath);
std::shared_ptr<Model> loadModel(const std::filesystem::path& file, ModelResources& resources,
                                 const std::string& assetPath, std::string* why = nullptr);
// The extension of a path, lower-cased byte by byte (ASCII letters only).
std::string lowerExtension(const std::filesystem::path& file);

}  // namespace zv
