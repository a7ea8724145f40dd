#pragma once
// Model resources that make no GPU object: for tests whose asset manager
// resolves paths, sounds or fonts and never draws.

#include <string>

#include "assets/ModelResources.h"

namespace zv::test {

class NoResources final : public ModelResources {
public:
    MeshHandle createMesh(const MeshData&, const std::string&, const std::string&) override { return {}; }
    MeshHandle findMesh(const std::string&) override { return {}; }
    bool hasMesh(MeshHandle) const override { return false; }
    MaterialHandle createMaterial(const Material&) override { return {}; }
    rhi::TextureHandle createTexture(const TextureSource&) override { return {}; }
};

}  // namespace zv::test
