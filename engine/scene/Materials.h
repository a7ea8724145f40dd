#pragma once
// The render materials of scene and prefab documents, the scene's render
// settings and the navigation bake settings in their JSON forms.

#include <unordered_set>

#include <nlohmann/json.hpp>

#include "core/RenderSettings.h"
#include "ecs/Handles.h"
#include "navigation/Navigation.h"
#include "render/Material.h"
#include "rhi/vulkan/RhiTypes.h"

namespace zv::serial {
struct SceneContext;
}

namespace zv::serial {

// The live material the document's material stands for (reused in place when
// it is one this process wrote or read and no earlier material of the same
// document took it), or a new one. `taken` holds the handles the document's
// earlier materials came back with.
MaterialHandle loadMaterial(SceneContext& engine, const nlohmann::json& object,
                            const std::unordered_set<uint64_t>& taken = {});
void readMaterial(SceneContext& engine, Material& material, const nlohmann::json& object);
nlohmann::json writeMaterial(SceneContext& engine, MaterialHandle handle, const Material& material);
// A texture reference "path" or "path|lin" into slot; an unresolved one warns
// and keeps the slot.
void readTextureRef(const nlohmann::json& object, SceneContext& engine, const char* key, rhi::TextureHandle& slot,
                    bool srgb);

void readSceneSettings(RenderSettings& settings, const nlohmann::json& object);
nlohmann::json writeSceneSettings(const RenderSettings& settings);

// Every field from the object (absent: the field's default), then clamped.
void readNavSettings(const nlohmann::json& object, NavSettings& settings);
void writeNavSettings(nlohmann::json& object, const NavSettings& settings);

}  // namespace zv::serial
