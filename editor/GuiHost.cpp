// The immediate-mode GUI of every mode: fonts, frames, textures and its
// drawing into the back buffer after tone mapping.
//
// Colours and alphas the GUI is given are what the screen shows: a colour
// lands as its bytes and a veil of alpha a leaves v·(1 − a). An sRGB back
// buffer would blend in linear light instead (a 0.6 black veil darkening by a
// third), so over one the GUI draws into a unorm layer holding the back
// buffer's bytes, copied in and out around the part of the screen it touches.
#include <algorithm>
#include <cfloat>
#include <filesystem>

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl2.h>
#include <imgui_impl_vulkan.h>
#include <volk.h>

#include "assets/AssetManager.h"
#include "core/Files.h"
#include "core/Log.h"
#include "editor/Editor.h"
#include "editor/GuiFonts.h"
#include "editor/GuiTextures.h"
#include "editor/export/ExportJob.h"
#include "platform/Window.h"
#include "rhi/vulkan/CommandList.h"
#include "rhi/vulkan/Device.h"
#include "runtime/Engine.h"
#include "script/ScriptSystem.h"
#include "ui/GuiColor.h"

namespace zv {

namespace {

bool isSrgb(rhi::Format f) { return f == rhi::Format::RGBA8Srgb || f == rhi::Format::BGRA8Srgb; }

// The unorm format with the same bytes as an sRGB one.
rhi::Format unormTwin(rhi::Format f) { return f == rhi::Format::RGBA8Srgb ? rhi::Format::RGBA8 : rhi::Format::BGRA8; }
VkFormat vulkanFormat(rhi::Format f) {
    return f == rhi::Format::RGBA8 ? VK_FORMAT_R8G8B8A8_UNORM : VK_FORMAT_B8G8R8A8_UNORM;
}

// The pixels the draw data can touch: every draw is scissored to its clip
// rectangle. Empty (w or h 0) when nothing lands on the target.
VkRect2D drawnRegion(const ImDrawData& data, uint32_t width, uint32_t height) {
    float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
    const ImVec2 off = data.DisplayPos, scale = data.FramebufferScale;
    for (int n = 0; n < data.CmdListsCount; ++n)
        for (const ImDrawCmd& c : data.CmdLists[n]->CmdBuffer) {
            if (c.ElemCount == 0 && !c.UserCallback) continue;
            x0 = std::min(x0, (c.ClipRect.x - off.x) * scale.x);
            y0 = std::min(y0, (c.ClipRect.y - off.y) * scale.y);
            x1 = std::max(x1, (c.ClipRect.z - off.x) * scale.x);
            y1 = std::max(y1, (c.ClipRect.w - off.y) * scale.y);
        }
    const auto clampTo = [](float v, uint32_t limit) {
        return static_cast<uint32_t>(std::clamp(v, 0.0f, static_cast<float>(limit)));
    };
    const uint32_t left = clampTo(std::floor(x0), width), top = clampTo(std::floor(y0), height);
    const uint32_t right = clampTo(std::ceil(x1), width), bottom = clampTo(std::ceil(y1), height);
    if (right <= left || bottom <= top) return {{0, 0}, {0, 0}};
    return {{static_cast<int32_t>(left), static_cast<int32_t>(top)}, {right - left, bottom - top}};
}

void copyRegion(rhi::CommandList& commands, rhi::Device& device, rhi::TextureHandle from, rhi::TextureHandle to,
                const VkRect2D& r) {
    commands.transition(from, rhi::TextureState::CopySrc);
    commands.transition(to, rhi::TextureState::CopyDst);
    VkImageCopy copy{};
    copy.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.dstSubresource = copy.srcSubresource;
    copy.srcOffset = copy.dstOffset = {r.offset.x, r.offset.y, 0};
    copy.extent = {r.extent.width, r.extent.height, 1};
    vkCmdCopyImage(commands.nativeCommandBuffer(), device.nativeImage(from), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                   device.nativeImage(to), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
}

void unusedVulkanCall() {}

PFN_vkVoidFunction loadVulkan(const char* name, void* instance) {
    // Core 1.3 entry points stand in for the extension names the back end asks for.
    std::string_view n(name);
    if (n == "vkCmdBeginRenderingKHR") name = "vkCmdBeginRendering";
    else if (n == "vkCmdEndRenderingKHR") name = "vkCmdEndRendering";
    if (PFN_vkVoidFunction f = vkGetInstanceProcAddr(static_cast<VkInstance>(instance), name)) return f;
    // Surface and swapchain calls serve only the back end's own windows, which
    // are never made; a headless instance has no such extension to load.
    if (n.find("Surface") != std::string_view::npos || n.find("Swapchain") != std::string_view::npos)
        return reinterpret_cast<PFN_vkVoidFunction>(&unusedVulkanCall);
    return nullptr;
}

// The GUI's key for an input-state key code; None for keys it has no name for.
ImGuiKey guiKey(uint16_t code) {
    if (code >= 'A' && code <= 'Z') return static_cast<ImGuiKey>(ImGuiKey_A + (code - 'A'));
    if (code >= Key::Num0 && code <= Key::Num0 + 9) return static_cast<ImGuiKey>(ImGuiKey_0 + (code - Key::Num0));
    if (code >= Key::F1 && code <= Key::F12) return static_cast<ImGuiKey>(ImGuiKey_F1 + (code - Key::F1));
    switch (code) {
        case Key::Space: return ImGuiKey_Space;
        case Key::Enter: return ImGuiKey_Enter;
        case Key::Escape: return ImGuiKey_Escape;
        case Key::Tab: return ImGuiKey_Tab;
        case Key::Backspace: return ImGuiKey_Backspace;
        case Key::Delete: return ImGuiKey_Delete;
        case Key::Left: return ImGuiKey_LeftArrow;
        case Key::Right: return ImGuiKey_RightArrow;
        case Key::Up: return ImGuiKey_UpArrow;
        case Key::Down: return ImGuiKey_DownArrow;
        case Key::LeftShift: return ImGuiKey_LeftShift;
        case Key::RightShift: return ImGuiKey_RightShift;
        case Key::LeftCtrl: return ImGuiKey_LeftCtrl;
        case Key::RightCtrl: return ImGuiKey_RightCtrl;
        case Key::LeftAlt: return ImGuiKey_LeftAlt;
        case Key::RightAlt: return ImGuiKey_RightAlt;
        case Key::Home: return ImGuiKey_Home;
        case Key::End: return ImGuiKey_End;
        case Key::PageUp: return ImGuiKey_PageUp;
        case Key::PageDown: return ImGuiKey_PageDown;
        case Key::LeftSuper: return ImGuiKey_LeftSuper;
        case Key::RightSuper: return ImGuiKey_RightSuper;
        default: return ImGuiKey_None;
    }
}

// Pointer, keys and typed text of an input state as the GUI's events, for a
// GUI without its windowing back end; the GUI drops the ones that repeat its
// current state.
void feedInput(ImGuiIO& io, const InputState& in) {
    io.AddMousePosEvent(in.mousePosition.x, in.mousePosition.y);
    for (int b = 0; b < 3; ++b) io.AddMouseButtonEvent(b, in.mouseButtons[b] != 0);
    if (in.wheel != 0) io.AddMouseWheelEvent(0, in.wheel);
    auto held = [&](uint16_t k) { return in.keys[k] != 0; };
    io.AddKeyEvent(ImGuiMod_Ctrl, held(Key::LeftCtrl) || held(Key::RightCtrl));
    io.AddKeyEvent(ImGuiMod_Shift, held(Key::LeftShift) || held(Key::RightShift));
    io.AddKeyEvent(ImGuiMod_Alt, held(Key::LeftAlt) || held(Key::RightAlt));
    io.AddKeyEvent(ImGuiMod_Super, held(Key::LeftSuper) || held(Key::RightSuper));
    for (uint16_t k = 0; k < kKeyCount; ++k)
        if (const ImGuiKey key = guiKey(k); key != ImGuiKey_None) io.AddKeyEvent(key, held(k));
    if (!in.typedText.empty()) io.AddInputCharactersUTF8(in.typedText.c_str());
}

void checkGuiVulkanResult(VkResult result) {
    if (result != VK_SUCCESS) log(LogLevel::Error, "ImGui/Vulkan : erreur {}", static_cast<int>(result));
}

// The window's display scale: its display's DPI over 96; 1 when SDL cannot tell.
float displayScale(SDL_Window* window) {
    float dpi = 0;
    const int display = SDL_GetWindowDisplayIndex(window);
    if (display < 0 || SDL_GetDisplayDPI(display, &dpi, nullptr, nullptr) != 0 || !(dpi > 0)) return 1.0f;
    return dpi / 96.0f;
}

struct FontTexture {
    VkDevice device = VK_NULL_HANDLE;
    rhi::TextureHandle texture;
    VkImageView view = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
};

}  // namespace

struct Editor::Gui {
    std::unique_ptr<ImFontAtlas> atlas;  // shared with the context, which does not own it
    FontTexture font;  // the atlas on the GPU as coverage only
    ImGuiContext* context = nullptr;
    bool sdl = false;
    bool vulkan = false;
    bool frameOpen = false;
    VkDevice device = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    GuiFontSet fonts;
    std::unique_ptr<GuiTextureCache> textures;
    // Over an sRGB back buffer: the unorm layer the GUI blends in (Undefined: drawn straight).
    rhi::Format layerFormat = rhi::Format::Undefined;
    rhi::TextureHandle layer;
};

namespace {

// The back end would upload the atlas as RGBA (four bytes a texel, tens of
// MB for these fonts); one coverage byte suffices: the view reads it as
// (1, 1, 1, coverage), the colour the back end's RGBA copy holds. The back
// end still wants a font texture of its own, made from a one-font atlas.
bool uploadFontAtlas(FontTexture& g, rhi::Device& device) {
    ImGuiIO& io = ImGui::GetIO();
    ImFontAtlas* atlas = io.Fonts;
    {
        ImFontAtlas stand_in;
        io.Fonts = &stand_in;
        const bool made = ImGui_ImplVulkan_CreateFontsTexture();
        io.Fonts = atlas;
        if (!made) return false;
    }
    unsigned char* coverage = nullptr;
    int width = 0, height = 0;
    atlas->GetTexDataAsAlpha8(&coverage, &width, &height);
    rhi::TextureDesc td;
    td.width = static_cast<uint32_t>(width);
    td.height = static_cast<uint32_t>(height);
    td.mips = 1;
    td.format = rhi::Format::R8;
    td.usage = rhi::TextureUsage::Sampled;
    td.name = "Polices de l'interface";
    g.texture = device.createTexture(td, coverage);
    if (!g.texture) return false;
    auto vi = VkImageViewCreateInfo{};
    vi.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    vi.image = device.nativeImage(g.texture);
    vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
    vi.format = VK_FORMAT_R8_UNORM;
    vi.components = {VK_COMPONENT_SWIZZLE_ONE, VK_COMPONENT_SWIZZLE_ONE, VK_COMPONENT_SWIZZLE_ONE,
                     VK_COMPONENT_SWIZZLE_R};
    vi.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    if (vkCreateImageView(g.device, &vi, nullptr, &g.view) != VK_SUCCESS) return false;
    // The back end's font sampler.
    auto si = VkSamplerCreateInfo{};
    si.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    si.magFilter = si.minFilter = VK_FILTER_LINEAR;
    si.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    si.addressModeU = si.addressModeV = si.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    si.minLod = -1000;
    si.maxLod = 1000;
    si.maxAnisotropy = 1.0f;
    if (vkCreateSampler(g.device, &si, nullptr, &g.sampler) != VK_SUCCESS) return false;
    const VkDescriptorSet set =
        ImGui_ImplVulkan_AddTexture(g.sampler, g.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    atlas->SetTexID(reinterpret_cast<ImTextureID>(set));
    // The GPU holds the atlas now: its CPU copy goes.
    atlas->ClearTexData();
    atlas->ClearInputData();  // the font files, read whole for rasterising
    return true;
}

}  // namespace

Editor::Editor(Engine& engine, bool editor)
    : editorMode(editor), uiEditor(std::make_unique<UiEditorState>()), m_engine(engine) {
    // A save killed midway leaves its temporary: those of processes gone are cleared.
    if (editor && engine.assets)
        for (const std::filesystem::path& file : removeDeadSaveTemporaries(engine.assets->root()))
            log(LogLevel::Info, "Fichier temporaire d'un enregistrement interrompu supprimé : {}", pathToUtf8(file));
    if (!engine.device) return;  // the dedicated server draws nothing
    m_gui = std::make_unique<Gui>();
    Gui& g = *m_gui;
    IMGUI_CHECKVERSION();

    SDL_Window* window = !engine.device->isHeadless() && engine.window
                             ? static_cast<SDL_Window*>(engine.window->nativeHandles().window)
                             : nullptr;
    if (window) dpiScale = displayScale(window);

    // Fonts: the atlas built ahead serves a project without a menu font of its own.
    const std::string menuFile = projectMenuFontFile(engine.project.startup.style.font, engine.assets.get());
    if (engine.fontBuild && menuFile.empty() && dpiScale == 1.0f) {
        GuiFontBuild::Result built = engine.fontBuild->take();
        g.atlas = std::move(built.atlas);
        g.fonts = built.fonts;
    } else {
        g.atlas = std::make_unique<ImFontAtlas>();
        g.fonts = addGuiFonts(*g.atlas, menuFile, dpiScale);
    }
    engine.fontBuild.reset();
    g.context = ImGui::CreateContext(g.atlas.get());
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // The editor keeps its windows' places beside the executable; the player writes nothing there.
    iniPath = pathToUtf8(executableDirectory() / "zorvan_editor.ini");
    io.IniFilename = editorMode ? iniPath.c_str() : nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = {static_cast<float>(engine.device->width()), static_cast<float>(engine.device->height())};
    io.FontDefault = g.fonts.regular;

    if (window) {
        g.sdl = ImGui_ImplSDL2_InitForVulkan(window);
        // The back end reports nearly every event as its own: the game sees
        // every event too, and wantsMouse and wantsKeyboard decide who acts.
        if (g.sdl) engine.window->messageHook = [](const SDL_Event& e) {
            ImGui_ImplSDL2_ProcessEvent(&e);
            return false;
        };
        platformBackend = g.sdl;
    }

    const rhi::NativeHandles h = engine.device->nativeHandles();
    g.device = h.device;
    const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1024};
    VkDescriptorPoolCreateInfo pi{};
    pi.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    pi.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
    pi.maxSets = 1024;
    pi.poolSizeCount = 1;
    pi.pPoolSizes = &size;
    if (vkCreateDescriptorPool(g.device, &pi, nullptr, &g.pool) != VK_SUCCESS) {
        log(LogLevel::Error, "Interface graphique : pool de descripteurs impossible");
        return;
    }
    if (!ImGui_ImplVulkan_LoadFunctions(loadVulkan, h.instance)) {
        log(LogLevel::Error, "Interface graphique : fonctions Vulkan introuvables");
        return;
    }
    ImGui_ImplVulkan_InitInfo info{};
    info.Instance = h.instance;
    info.PhysicalDevice = h.physicalDevice;
    info.Device = h.device;
    info.QueueFamily = h.queueFamily;
    info.Queue = h.queue;
    info.DescriptorPool = g.pool;
    info.MinImageCount = 2;
    info.ImageCount = std::max(h.imageCount, 2u);
    info.MSAASamples = VK_SAMPLE_COUNT_1_BIT;
    info.UseDynamicRendering = true;
    info.CheckVkResultFn = checkGuiVulkanResult;
    const rhi::Format backbuffer = engine.device->backbufferFormat();
    const uint8_t copies = rhi::TextureUsage::CopySrc | rhi::TextureUsage::CopyDst;
    const rhi::TextureHandle target = engine.device->backbuffer();
    if (isSrgb(backbuffer) && target && (engine.device->textureDesc(target).usage & copies) == copies)
        g.layerFormat = unormTwin(backbuffer);
    info.ColorAttachmentFormat =
        g.layerFormat != rhi::Format::Undefined ? vulkanFormat(g.layerFormat) : static_cast<VkFormat>(h.format);
    g.vulkan = ImGui_ImplVulkan_Init(&info, VK_NULL_HANDLE);
    g.font.device = g.device;
    if (g.vulkan) g.vulkan = uploadFontAtlas(g.font, *engine.device);
    if (g.vulkan) g.textures = std::make_unique<GuiTextureCache>(*engine.device);
    if (!g.vulkan) log(LogLevel::Error, "Interface graphique : initialisation Vulkan impossible");
    // Packed colours go out as given, unless the GUI has to blend in an sRGB target.
    setGuiSrgbOutput(isSrgb(backbuffer) && g.layerFormat == rhi::Format::Undefined);
    applyEditorStyle(dpiScale);
}

Editor::~Editor() {
    // A running export stops with the editor: its child is killed, no further file is written.
    if (exportJob) exportJob->cancelAndWait();
    if (m_pauseInstalled && m_engine.scripts) m_engine.scripts->pauseCallback = {};
    if (!m_gui) return;
    Gui& g = *m_gui;
    if (m_engine.device) m_engine.device->waitIdle();
    if (g.frameOpen) ImGui::EndFrame();
    g.textures.reset();
    if (g.vulkan) ImGui_ImplVulkan_Shutdown();
    if (g.pool) vkDestroyDescriptorPool(g.device, g.pool, nullptr);
    if (g.font.view) vkDestroyImageView(g.device, g.font.view, nullptr);
    if (g.font.sampler) vkDestroySampler(g.device, g.font.sampler, nullptr);
    if (m_engine.device) {
        m_engine.device->destroy(g.font.texture);
        m_engine.device->destroy(g.layer);
    }
    if (g.sdl) {
        if (m_engine.window) m_engine.window->messageHook = {};
        ImGui_ImplSDL2_Shutdown();
    }
    ImGui::DestroyContext(g.context);
}

bool Editor::hasGui() const { return m_gui && m_gui->vulkan; }

void Editor::beginFrame() {
    // Dropped files are taken once per frame, so the window's list never
    // grows; the editor takes them in its frame work.
    if (m_engine.window && !editorMode) m_engine.window->droppedFiles.clear();
    if (!hasGui()) return;
    Gui& g = *m_gui;
    if (g.frameOpen) ImGui::EndFrame();
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = std::max(m_engine.frameDt, 1e-4f);
    ImGui_ImplVulkan_NewFrame();
    if (g.sdl) {
        ImGui_ImplSDL2_NewFrame();
    } else {
        io.DisplaySize = {static_cast<float>(m_engine.device->width()), static_cast<float>(m_engine.device->height())};
        // Without the windowing back end the GUI reads the window's input
        // state, so input a test replays drives the interface.
        if (m_engine.window) feedInput(io, m_engine.window->input);
    }
    ImGui::NewFrame();
    g.frameOpen = true;
    // The scene has the whole window until the editor's panels divide it.
    viewportRect = {0, 0, io.DisplaySize.x, io.DisplaySize.y};
    viewportValid = editorMode && io.DisplaySize.x > 32 && io.DisplaySize.y > 32;
    if (editorMode && m_engine.window) {
        // Each play starts with the windows folded; F1 in play brings them
        // over the game or folds them again, leaving uiVisible as play found it.
        if (!m_engine.playing) windowsInPlay = false;
        const InputState& in = m_engine.window->input;
        bool& shown = m_engine.playing ? windowsInPlay : uiVisible;
        if (in.keys[Key::F1] && !in.prevKeys[Key::F1]) shown = !shown;
    }
}

// An editor that draws nothing lets the scene and the game's screens have all input.
bool Editor::wantsMouse() const {
    if (!hasGui() || !m_gui->frameOpen || !guiShown()) return false;
    return ImGui::GetIO().WantCaptureMouse;
}
bool Editor::wantsKeyboard() const {
    if (!hasGui() || !m_gui->frameOpen || !guiShown()) return false;
    return ImGui::GetIO().WantCaptureKeyboard;
}

void Editor::render(rhi::CommandList& commands) {
    if (!hasGui() || !m_gui->frameOpen) return;
    m_gui->frameOpen = false;
    ImGui::Render();
    ImDrawData* data = ImGui::GetDrawData();
    if (!data || data->TotalVtxCount == 0) return;
    Gui& g = *m_gui;
    rhi::Device& device = *m_engine.device;
    const rhi::TextureHandle target = device.backbuffer();
    const uint32_t width = device.width(), height = device.height();
    VkRect2D region{{0, 0}, {0, 0}};
    const bool layered = g.layerFormat != rhi::Format::Undefined;
    if (layered) {
        region = drawnRegion(*data, width, height);
        if (region.extent.width == 0) return;
        const rhi::TextureDesc* had = g.layer ? &device.textureDesc(g.layer) : nullptr;
        if (!had || had->width != width || had->height != height) {
            device.destroy(g.layer);
            rhi::TextureDesc td;
            td.width = width;
            td.height = height;
            td.format = g.layerFormat;
            td.usage = rhi::TextureUsage::ColorTarget | rhi::TextureUsage::CopySrc | rhi::TextureUsage::CopyDst;
            td.name = "Interface (calque)";
            g.layer = device.createTexture(td);
            if (!g.layer) log(LogLevel::Error, "Interface graphique : calque {}x{} impossible", width, height);
        }
        // Its pipeline writes the layer's format only.
        if (!g.layer) return;
    }
    rhi::RenderingDesc desc;
    desc.colors[0].texture = layered ? g.layer : target;
    desc.colors[0].load = rhi::LoadOp::Load;
    desc.colorCount = 1;
    commands.beginScope("Interface");
    if (layered) copyRegion(commands, device, target, g.layer, region);
    commands.beginRendering(desc);
    ImGui_ImplVulkan_RenderDrawData(data, commands.nativeCommandBuffer());
    commands.endRendering();
    if (layered) copyRegion(commands, device, g.layer, target, region);
    commands.endScope();
}

void Editor::endFrame() {
    if (!hasGui() || !m_gui->frameOpen) return;
    ImGui::EndFrame();
    m_gui->frameOpen = false;
}

uint64_t Editor::guiTexture(rhi::TextureHandle texture) {
    if (!hasGui() || !m_gui->textures) return 0;
    return reinterpret_cast<uint64_t>(m_gui->textures->get(texture));
}

ImFont* Editor::titleFont() const { return m_gui ? m_gui->fonts.title : nullptr; }
ImFont* Editor::headingFont() const { return m_gui ? m_gui->fonts.heading : nullptr; }
ImFont* Editor::menuFontLarge() const { return m_gui ? m_gui->fonts.menuLarge : nullptr; }
ImFont* Editor::menuFont() const { return m_gui ? m_gui->fonts.menu : nullptr; }

}  // namespace zv
