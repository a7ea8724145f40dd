#pragma once
// Shared by the model tests: resources that record what importers create
// instead of uploading it, and a capture of the log lines a case produced.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "assets/Model.h"
#include "assets/ModelResources.h"
#include "core/Files.h"
#include "core/Log.h"
#include "support/LogCapture.h"
#include "support/TestData.h"

namespace zv::test {

inline std::filesystem::path testdata() { return zv::test::testDataDir() / "models"; }

using zv::test::LogCapture;
using zv::test::logPath;

// Keeps every mesh and material; checks what would reach the renderer.
class RecordingResources final : public ModelResources {
public:
    struct Mesh {
        std::string name, source;
        MeshData data;
        bool alive = true;
    };
    std::vector<Mesh> meshes;
    std::vector<Material> materials;
    std::vector<TextureSource> textures;  // every request (data pointers are not kept valid)
    std::vector<bool> textureFromMemory;

    MeshHandle createMesh(const MeshData& data, const std::string& name, const std::string& source) override {
        meshes.push_back({name, source, data, true});
        return {uint32_t(meshes.size() - 1), 1};
    }
    MeshHandle findMesh(const std::string& name) override {
        for (size_t i = 0; i < meshes.size(); ++i)
            if (meshes[i].alive && meshes[i].name == name) return {uint32_t(i), 1};
        return {};
    }
    bool hasMesh(MeshHandle h) const override {
        return h.generation == 1 && h.index < meshes.size() && meshes[h.index].alive;
    }
    MaterialHandle createMaterial(const Material& m) override {
        materials.push_back(m);
        return {uint32_t(materials.size() - 1), 1};
    }
    rhi::TextureHandle createTexture(const TextureSource& s) override {
        TextureSource copy = s;
        textureFromMemory.push_back(s.data != nullptr && s.size > 0);
        copy.data = nullptr;
        textures.push_back(copy);
        std::error_code ec;
        const bool ok = (s.data && s.size > 0) || std::filesystem::is_regular_file(s.file, ec);
        return ok ? rhi::TextureHandle{uint32_t(textures.size() - 1), 1} : rhi::TextureHandle{};
    }
    const Mesh& mesh(MeshHandle h) const { return meshes.at(h.index); }
};

// Writes a model file made here and loads it as the asset "modeles/<file>".
inline std::shared_ptr<Model> loadWritten(const std::filesystem::path& dir, const std::string& file,
                                          const std::string& text, ModelResources& res) {
    if (!writeTextFile(dir / file, text)) return nullptr;
    return loadModel(dir / file, res, "modeles/" + file);
}

// Everything the renderer relies on of an uploaded mesh.
inline void expectDrawable(const MeshData& m, const std::string& name) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(m.vertices.empty());
    ASSERT_FALSE(m.indices.empty());
    ASSERT_EQ(m.indices.size() % 3, 0u);
    for (uint32_t i : m.indices) {
        ASSERT_LT(i, m.vertices.size());
    }
    for (const Vertex& v : m.vertices) {
        ASSERT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y) && std::isfinite(v.position.z));
        ASSERT_TRUE(std::isfinite(v.normal.x) && std::isfinite(v.normal.y) && std::isfinite(v.normal.z));
    }
    if (!m.skin.empty()) {
        ASSERT_EQ(m.skin.size(), m.vertices.size());
    }
}

// The largest distance between a skinned vertex posed by the node matrices
// (joint matrix times inverse bind matrix) and the same vertex placed by its
// own node: zero when the file's nodes hold the bind pose.
inline float bindPoseError(const Model& m, const RecordingResources& res) {
    NodeMatrices nodes(m.nodes);
    float worst = 0;
    for (size_t i = 0; i < m.nodes.size(); ++i) {
        const ModelNode& n = m.nodes[i];
        if (n.mesh < 0 || n.skin < 0) continue;
        const ModelSkin& skin = m.skins[size_t(n.skin)];
        for (const ModelPrimitive& p : m.meshes[size_t(n.mesh)]) {
            const MeshData& d = res.mesh(p.mesh).data;
            for (size_t v = 0; v < d.skin.size(); ++v) {
                Vec3 posed{0, 0, 0};
                for (int k = 0; k < 4; ++k) {
                    const float w = float(d.skin[v].weights[k]) / 65535.0f;
                    if (w == 0) continue;
                    const size_t j = d.skin[v].joints[k];
                    const Mat4 s = nodes(skin.joints[j]) * skin.inverseBindMatrices[j];
                    posed += transformPoint(s, d.vertices[v].position) * w;
                }
                const Vec3 placed = transformPoint(nodes(int32_t(i)), d.vertices[v].position);
                worst = std::max(worst, length(posed - placed));
            }
        }
    }
    return worst;
}

}  // namespace zv::test
