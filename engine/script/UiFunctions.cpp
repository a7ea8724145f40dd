// UI screens, their variables and single elements, an entity's in-world UI,
// translations with placeholders, the language, and texture preloading.
// Lua raises by a long jump: no C++ object with a destructor is alive at a
// call that may raise, except where a comment says why nothing can.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/AssetManager.h"
#include "assets/TexturePrefetch.h"
#include "ecs/UiComponents.h"
#include "ecs/World.h"
#include "script/LuaJson.h"
#include "script/ScriptArgs.h"
#include "script/ScriptSystem.h"
#include "script/ScriptTables.h"
#include "ui/Localization.h"
#include "ui/UiSystem.h"

namespace zv {
namespace {

// Carries Lua calls through to the engine's UI, translation and preload code: arguments come off
// the Lua stack, the engine object is looked up through the state's script context, and results
// are pushed with their count returned. Functions that touch one element go through uiElement
// first, which raises when the UI system, screen or node is missing. Screen and variable functions
// instead treat a null UI system as false, as the default or as nothing to do. No state is kept
// here, and the tables at the end give the functions their Lua names.
UiSystem* uiOf(lua_State* L) { return scriptContext(L).ui; }

// The node `element` (argument 2) of the screen `screen` (argument 1): the
// open screen's own copy, else the cached document. Raises when either is missing.
UiNode& uiElement(lua_State* L) {
    // Both names are checked before any lookup, so a wrong argument type is reported as such and
    // not as a missing screen.
    const char* screen = luaL_checkstring(L, 1);
    const char* element = luaL_checkstring(L, 2);
    UiSystem* ui = uiOf(L);
    // A null UI system leaves doc null and ends in the same error as an unknown screen. Once this
    // function has returned, callers may therefore use uiOf(L) without testing it.
    UiDocument* doc = ui ? ui->document(screen) : nullptr;
    if (!doc) luaL_error(L, "écran d'interface « %s » introuvable", screen);
    UiNode* node = doc->root.find(element);
    if (!node) luaL_error(L, "élément « %s » absent de « %s »", element, screen);
    // A reference to the node itself: what callers write through it changes the document directly.
    return *node;
}

int uiOpen(lua_State* L) {
    const char* path = luaL_checkstring(L, 1);
    UiSystem* ui = uiOf(L);
    lua_pushboolean(L, ui && ui->open(path));
    return 1;
}

int uiClose(lua_State* L) {
    // No argument, or nil, closes all screens. Any other value must pass the string check, even
    // when there is no UI system.
    const char* path = lua_isnoneornil(L, 1) ? nullptr : luaL_checkstring(L, 1);
    UiSystem* ui = uiOf(L);
    if (!ui) return 0;
    if (path) ui->close(path);
    else ui->closeAll();
    return 0;
}

int uiIsOpen(lua_State* L) {
    const char* path = luaL_checkstring(L, 1);
    UiSystem* ui = uiOf(L);
    lua_pushboolean(L, ui && ui->isOpen(path));
    return 1;
}

// zv.ui_set(name, value) or zv.ui_set({name = value, ...}).
int uiSetVar(lua_State* L) {
    UiSystem* ui = uiOf(L);
    if (lua_istable(L, 1)) {
        // {hp = 3, mana = 5} ends in two setVar calls. A table that does not convert to a JSON
        // object sets nothing and raises nothing.
        const nlohmann::json vars = luaToJson(L, 1);
        // Nothing below calls Lua.
        if (ui && vars.is_object())
            for (const auto& [name, value] : vars.items()) ui->setVar(name, value);
        return 0;
    }
    const char* name = luaL_checkstring(L, 1);
    const nlohmann::json value = luaToJson(L, 2);
    if (ui) ui->setVar(name, value);
    return 0;
}

// self:ui_set(name, value): the variables of the UI above the entity.
int uiSetEntityVar(lua_State* L) {
    const Entity e = checkEntity(L, 1);
    const char* name = luaL_checkstring(L, 2);
    UiWorldComponent* w = scriptWorld(L).tryGet<UiWorldComponent>(e);
    if (!w) luaL_error(L, "l'entité %I n'a pas d'interface au-dessus d'elle", static_cast<lua_Integer>(e.id));
    // Converted into a local first, so a conversion that raises leaves vars without a new entry.
    nlohmann::json value = luaToJson(L, 3);
    w->vars[name] = std::move(value);
    return 0;
}

int uiGet(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    UiSystem* ui = uiOf(L);
    // The default in argument 2 stands in only for a variable that does not exist; one that exists
    // is returned whatever it holds. With no default given, index 2 is not a valid stack slot to
    // copy, hence the separate nil.
    const nlohmann::json* value = ui ? ui->var(name) : nullptr;
    if (value) jsonToLua(L, *value);
    else if (lua_isnone(L, 2)) lua_pushnil(L);
    else lua_pushvalue(L, 2);
    return 1;
}

int uiText(lua_State* L) {
    UiNode& node = uiElement(L);
    // nil reads the text, so it cannot be used to clear it; an empty string does that.
    if (lua_isnoneornil(L, 3)) {
        lua_pushlstring(L, node.text.data(), node.text.size());
        return 1;
    }
    size_t size = 0;
    // The converted text stays on the stack while it is copied, which keeps the pointer valid.
    // Passing the size preserves embedded zero bytes.
    const char* text = luaL_tolstring(L, 3, &size);
    node.text.assign(text, size);
    return 0;
}

int uiShow(lua_State* L) {
    UiNode& node = uiElement(L);
    // Only a given false hides.
    node.visible = !(lua_isboolean(L, 3) && !lua_toboolean(L, 3));
    return 0;
}

int uiValue(lua_State* L) {
    UiNode& node = uiElement(L);
    if (lua_isnoneornil(L, 3)) {
        UiSystem* ui = uiOf(L);
        // A bound element reads its variable, with the node's own value passed along; an unbound
        // one reads the node alone.
        const double value = node.bind.empty() ? static_cast<double>(node.value) : ui->number(node.bind, node.value);
        lua_pushnumber(L, static_cast<lua_Number>(value));
        return 1;
    }
    const float value = checkFinite(L, 3);
    node.value = value;
    // The variable must follow the node's value, since reads of a bound element go through the
    // variable.
    if (!node.bind.empty()) uiOf(L)->setVar(node.bind, nlohmann::json(value));
    return 0;
}

int uiColor(lua_State* L) {
    UiNode& node = uiElement(L);
    const float r = optFinite(L, 3, 0.0f);
    const float g = optFinite(L, 4, 0.0f);
    const float b = optFinite(L, 5, 0.0f);
    // Missing red, green and blue become 0 but a missing alpha keeps the current one: with only 1
    // given, the result is {1, 0, 0, old alpha}. All four are read before the node changes, so an
    // argument that raises leaves the color as it was.
    const float a = optFinite(L, 6, node.color.w);
    node.color = {r, g, b, a};
    return 0;
}

int uiImage(lua_State* L) {
    const char* path = luaL_checkstring(L, 3);
    UiNode& node = uiElement(L);
    // An asset path only: one leading outside the asset root is refused (logged) and changes nothing.
    if (*path && scriptContext(L).assets.resolvePath(path).empty()) return 0;
    node.image = path;
    return 0;
}

int uiAlpha(lua_State* L) {
    UiNode& node = uiElement(L);
    // Called without a value, this restores full opacity; the number is not clamped here.
    node.alpha = optFinite(L, 3, 1.0f);
    return 0;
}

int uiHovered(lua_State* L) {
    UiSystem* ui = uiOf(L);
    // One flag for the whole UI system, not for a given element.
    lua_pushboolean(L, ui && ui->pointerOverWidget);
    return 1;
}

int tr(lua_State* L) {
    const char* key = luaL_checkstring(L, 1);
    const int count = lua_gettop(L);
    // Every argument's text first, on the stack: __tostring may raise.
    luaL_checkstack(L, count, "trop d'arguments");
    // Each text lands above the arguments. For tr(key, 3, "x") count is 3, so the texts sit at 4
    // and 5 and the list built below is {"3", "x"}.
    for (int i = 2; i <= count; ++i) luaL_tolstring(L, i, nullptr);
    std::string text;
    {
        const Localization* translations = scriptContext(L).translations;
        // Without translations the key itself serves as the text, and its placeholders are still
        // filled.
        text = translations ? translations->translate(key) : std::string(key);
        std::vector<std::string> args;
        args.reserve(static_cast<size_t>(std::max(count - 1, 0)));
        for (int i = count + 1; i <= lua_gettop(L); ++i) {
            size_t size = 0;
            const char* arg = lua_tolstring(L, i, &size);
            args.emplace_back(arg, size);
        }
        text = replacePlaceholders(std::move(text), args);
    }
    // Drops the converted texts, which have been copied by now, and so frees stack room for the
    // result.
    lua_settop(L, count);
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int language(lua_State* L) {
    const Localization* translations = scriptContext(L).translations;
    lua_pushstring(L, translations ? translations->current.c_str() : "fr");
    return 1;
}

int setLanguage(lua_State* L) {
    const char* code = luaL_checkstring(L, 1);
    // With no handler set in the context the call does nothing, though the argument is still
    // checked.
    if (const auto& set = scriptContext(L).setLanguage) set(code);
    return 0;
}

int languages(lua_State* L) {
    const Localization* translations = scriptContext(L).translations;
    const std::vector<std::string> codes =
        translations ? translations->languages()
                     : std::vector<std::string>(std::begin(kBuiltinLanguages), std::end(kBuiltinLanguages));
    lua_createtable(L, static_cast<int>(codes.size()), 0);
    for (size_t i = 0; i < codes.size(); ++i) {
        lua_pushstring(L, codes[i].c_str());
        // Lua lists start at 1, so codes[0] goes to index 1. The table is at -2 because the string
        // lies on top, and storing it pops it.
        lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
    return 1;
}

int preload(lua_State* L) {
    const char* path = luaL_checkstring(L, 1);
    // Defaults to true, and matters only for textures. By Lua's rules 0 counts as true; only false
    // turns it off.
    const bool srgb = lua_isnoneornil(L, 2) || lua_toboolean(L, 2) != 0;
    // Nothing below calls Lua.
    const std::filesystem::path file = scriptContext(L).assets.resolvePath(path);
    if (file.empty()) return 0;
    std::string extension = file.extension().string();
    // Lowercased so that "Tree.GLB" is taken as a model. The unsigned char parameter matters:
    // tolower is undefined for negative char values.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Any other extension, or none, is handed over as a texture.
    if (extension == ".glb" || extension == ".gltf") prefetchModelFile(file);
    else prefetchTextureFile(file, srgb);
    return 0;
}

int preloadDone(lua_State* L) {
    // Looks at the count of all pending prefetches, not at one file, so it is also true when
    // nothing was ever requested.
    lua_pushboolean(L, prefetchPendingCount() == 0);
    return 1;
}

}  // namespace

const luaL_Reg kUiEntityFunctions[] = {
    {"ui_set", uiSetEntityVar},
    {nullptr, nullptr},
};

const luaL_Reg kTranslationFunctions[] = {
    {"tr", tr},
    {"language", language},
    {"set_language", setLanguage},
    {"languages", languages},
    {"preload", preload},
    {"preload_done", preloadDone},
    {nullptr, nullptr},
};

// Has to be registered after kUiEntityFunctions: both hold "ui_set", and the later one is what
// zv.ui_set calls.
const luaL_Reg kUiFunctions[] = {
    {"ui_open", uiOpen},
    {"ui_close", uiClose},
    {"ui_is_open", uiIsOpen},
    {"ui_set", uiSetVar},
    {"ui_get", uiGet},
    {"ui_text", uiText},
    {"ui_show", uiShow},
    {"ui_value", uiValue},
    {"ui_color", uiColor},
    {"ui_image", uiImage},
    {"ui_alpha", uiAlpha},
    {"ui_hovered", uiHovered},
    {nullptr, nullptr},
};

}  // namespace zv
