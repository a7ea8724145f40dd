/*
 * Picks an importer by file extension and supplies the steps around an import: mesh names, packed
 * skin vertices, link repair, model-space matrices and bounds. Nodes refer to their parents by
 * index, so the matrix walk and the link repair both climb with a chain and a per-node state,
 * which ends the climb on a loop. Bounds build on the matrices: a primitive's box is moved by its
 * node's matrix, then merged into the model's box.
 */
#include "assets/Model.h"

#include <cmath>

#include <fmt/format.h>

#include "assets/FbxImport.h"
#include "assets/GltfImport.h"
#include "assets/ModelResources.h"
#include "render/MeshData.h"

namespace zv {

// A mesh "Lid" in "a/box.glb" gives "a/box.glb#Lid.1" for primitive 1. Two meshes passed under one
// name get equal keys.
std::string modelMeshKey(const std::string& modelPath, const std::string& meshName, size_t primitive) {
    return fmt::format("{}#{}.{}", modelPath, meshName, primitive);
}

uint16_t unormWeight(float weight) {
    if (!(weight > 0.0f)) return 0;  // NaN included
    if (weight >= 1.0f) return 65535;
    // lround takes halves away from zero: 0.5 scales to 32767.5 and is stored as 32768.
    return static_cast<uint16_t>(std::lround(weight * 65535.0f));
}

VertexSkin packSkin(const uint32_t joints[4], const float weights[4]) {
    VertexSkin s;
    float w[4] = {weights[0], weights[1], weights[2], weights[3]};
    // Summed before the loop, which overwrites w. Weights 2, 1, 1, 0 sum to 4 and pack as 32768,
    // 16384, 16384, 0; each is rounded alone, so the packed total can differ slightly from 65535.
    const float sum = w[0] + w[1] + w[2] + w[3];
    for (int i = 0; i < 4; ++i) {
        if (sum > 0.0f) w[i] /= sum;
        s.joints[i] = static_cast<uint16_t>(joints[i]);
        s.weights[i] = unormWeight(w[i]);
    }
    return s;
}

void expand(Aabb& box, const Aabb& b) {
    // An empty box has inverted corners; merged as points they would stretch box to those
    // extremes.
    if (b.max.x < b.min.x) return;
    expand(box, b.min);
    expand(box, b.max);
}

NodeMatrices::NodeMatrices(const std::vector<ModelNode>& nodes)
    : m_nodes(nodes), m_cache(nodes.size(), Mat4{}), m_state(nodes.size(), 0) {}

// node must be a valid index. The reference stays good as long as this object, because the cache
// is never resized.
const Mat4& NodeMatrices::operator()(int32_t node) {
    // Iterative walk up the chain: a deep hierarchy cannot exhaust the stack.
    std::vector<int32_t> chain;
    int32_t i = node;
    while (i >= 0 && size_t(i) < m_nodes.size() && m_state[size_t(i)] != 2) {
        if (m_state[size_t(i)] == 1) break;  // loop: the node met twice counts as a root
        m_state[size_t(i)] = 1;
        chain.push_back(i);
        i = m_nodes[size_t(i)].parent;
    }
    const bool reachedDone = i >= 0 && size_t(i) < m_nodes.size() && m_state[size_t(i)] == 2;
    // Goes from the topmost ancestor down, so a parent's matrix is ready before its child needs
    // it. With 0 under 1 under 2, the chain 0, 1, 2 is computed as 2, 1, 0.
    for (size_t k = chain.size(); k-- > 0;) {
        const size_t n = size_t(chain[k]);
        const ModelNode& nd = m_nodes[n];
        const Mat4 local = Mat4::fromTrs(nd.translation, nd.rotation, nd.scale);
        const bool top = k + 1 == chain.size();
        if (top && !reachedDone)
            m_cache[n] = local;
        else
            m_cache[n] = m_cache[size_t(top ? i : chain[k + 1])] * local;
        m_state[n] = 2;
    }
    return m_cache[size_t(node)];
}

size_t repairNodeLinks(Model& model) {
    const int32_t nodeCount = static_cast<int32_t>(model.nodes.size());
    // Done first so that the walk below can index by parent with only a sign test. Links reset
    // here are not counted in the result.
    for (ModelNode& n : model.nodes) {
        if (n.parent < -1 || n.parent >= nodeCount) n.parent = -1;
        if (n.mesh < -1 || n.mesh >= static_cast<int32_t>(model.meshes.size())) n.mesh = -1;
        if (n.skin < -1 || n.skin >= static_cast<int32_t>(model.skins.size())) n.skin = -1;
    }
    // Colour walk: 0 unseen, 1 on the current chain, 2 settled.
    std::vector<uint8_t> state(model.nodes.size(), 0);
    std::vector<int32_t> chain;
    size_t cut = 0;
    for (int32_t start = 0; start < nodeCount; ++start) {
        chain.clear();
        int32_t i = start;
        while (i >= 0 && state[size_t(i)] == 0) {
            state[size_t(i)] = 1;
            chain.push_back(i);
            i = model.nodes[size_t(i)].parent;
        }
        // With parents 0 to 1, 1 to 2 and 2 to 1, the walk from 0 stops at 1 again; node 2 loses
        // its parent and 0 keeps its place under 1.
        if (i >= 0 && state[size_t(i)] == 1) {
            // The chain came back to one of its own nodes: the last node walked
            // points into the loop; it becomes a root.
            model.nodes[size_t(chain.back())].parent = -1;
            ++cut;
        }
        for (int32_t c : chain) state[size_t(c)] = 2;
    }
    return cut;
}

void computeModelBounds(Model& model, const std::vector<std::vector<Aabb>>& primitiveBounds) {
    NodeMatrices matrices(model.nodes);
    for (size_t i = 0; i < model.nodes.size(); ++i) {
        const int32_t mesh = model.nodes[i].mesh;
        if (mesh < 0 || size_t(mesh) >= primitiveBounds.size()) continue;
        for (const Aabb& b : primitiveBounds[size_t(mesh)]) {
            // Tested before the transform, since the inverted x range that marks an empty box need
            // not survive a rotation.
            if (b.max.x < b.min.x) continue;
            expand(model.bounds, transformAabb(b, matrices(static_cast<int32_t>(i))));
        }
    }
}

std::string lowerExtension(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

bool isModelFile(const std::filesystem::path& file) {
    const std::string ext = lowerExtension(file);
    return ext == ".glb" || ext == ".gltf" || ext == ".fbx" || ext == ".obj";
}

std::shared_ptr<Model> loadModel(const std::filesystem::path& file, ModelResources& resources,
                                 const std::string& assetPath, std::string* why) {
    const std::string ext = lowerExtension(file);
    if (ext == ".fbx" || ext == ".obj") return loadFbxModel(file, resources, assetPath, why);
    return loadGltfModel(file, resources, assetPath, why);
}

std::shared_ptr<Model> loadModel(const std::filesystem::path& file, Renderer& renderer, const std::string& assetPath) {
    RendererResources resources(renderer);
    return loadModel(file, resources, assetPath);
}

}  // namespace zv
