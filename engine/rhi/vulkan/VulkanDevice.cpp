// Device creation: instance, GPU choice, logical device and allocator, and
// the small queries on the device.

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/VulkanSurface.h"
#include "platform/Window.h"
#include "rhi/vulkan/VulkanInternal.h"

namespace zv::rhi {

namespace detail {

// Brings the device up in a fixed order and answers small questions about it. Device::create makes
// the instance (with the window's surface, if any), picks a GPU, makes the logical device, its one
// queue and the memory allocator, then calls the set-up steps kept elsewhere in Impl and ends with
// a swapchain or an off-screen target. Each step stores its handles and capability flags in Impl,
// where later steps read them. Missing requirements end in fatalError, while optional features are
// switched on only if the GPU reports them.
void vulkanFailure(const char* callText, VkResult result, const char* file, int line) {
    fatalError(fmt::format("Vulkan : {} → {}", callText, resultName(result)), file, line);
}

}  // namespace detail

// A macro, so that the reported file and line are those of the failing check.
#define ZV_FATAL(message) ::zv::fatalError((message), __FILE__, __LINE__)

namespace {

// May run on whatever thread makes the Vulkan call, hence the atomic counter. The user pointer is
// the Impl given as pUserData in createInstance, so the messenger must not outlive it.
VKAPI_ATTR VkBool32 VKAPI_CALL debugCallback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                             VkDebugUtilsMessageTypeFlagsEXT /*types*/,
                                             const VkDebugUtilsMessengerCallbackDataEXT* data, void* user) {
    const char* text = data && data->pMessage ? data->pMessage : "";
    if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) {
        static_cast<Device::Impl*>(user)->validationErrors.fetch_add(1);
        log(LogLevel::Error, "[Vulkan] {}", text);
    } else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) {
        log(LogLevel::Warn, "[Vulkan] {}", text);
    }
    // VK_FALSE lets the Vulkan call that triggered the message go on; VK_TRUE would abort it.
    return VK_FALSE;
}

// Exact, case-sensitive comparison of the extension's name.
bool hasExtension(const std::vector<VkExtensionProperties>& list, const char* name) {
    for (const VkExtensionProperties& e : list)
        if (std::strcmp(e.extensionName, name) == 0) return true;
    return false;
}

}  // namespace

Device::Device() : m_impl(std::make_unique<Impl>()) {}

// The order of the steps matters: the surface must exist before a GPU is chosen for it, features
// are settled before the samplers and layouts that rely on them, and the output target comes last.
std::unique_ptr<Device> Device::create(const DeviceDesc& desc) {
    std::unique_ptr<Device> device(new Device());
    Impl& d = *device->m_impl;
    d.desc = desc;
    d.window = desc.window;
    // A window that reports itself headless is treated like no window: no surface, no swapchain.
    d.headless = desc.window == nullptr || desc.window->isHeadless();
    // The command list keeps a plain pointer back to the Device. That holds because the Device
    // sits on the heap and stays put when the unique_ptr is moved.
    d.commandList.device = device.get();

    d.createInstance();
    d.chooseGpu();
    d.createLogicalDevice();
    d.createBindless();
    d.createFrameResources();
    d.createUploadContext();
    d.createPipelineCache();
    if (d.headless) {
        // An off-screen target past the GPU's largest image side cannot be
        // created, nor targets past its memory: a size given by the user
        // would otherwise end the run when the first frame makes them.
        auto v11 = vkStruct<VkPhysicalDeviceVulkan11Properties>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_PROPERTIES);
        auto props = vkStruct<VkPhysicalDeviceProperties2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2, &v11);
        vkGetPhysicalDeviceProperties2(d.physical, &props);
        // Based on the memory free at this moment, and on whether the device is a CPU one, whose
        // targets share the process's memory.
        d.targetMemory = detail::targetMemoryShare(d.freeDeviceMemory(), d.warmTargets);
        // The result can be smaller than the size asked for. A reported allocation limit of 0 is
        // taken as no limit, so it does not shrink the target to nothing.
        const detail::Extent size =
            detail::fitOffscreenExtent(desc.width, desc.height, device->maxImageSide(), d.targetMemory,
                                       v11.maxMemoryAllocationSize ? v11.maxMemoryAllocationSize : UINT64_MAX,
                                       desc.targetBytesPerPixel,
                                       desc.largestTargetBytesPerPixel);
        // The off-screen target reuses the swapchain fields, so code that reads size and format
        // need not know which kind of output is in use.
        d.swapchainWidth = size.width;
        d.swapchainHeight = size.height;
        d.swapchainFormat = VK_FORMAT_B8G8R8A8_SRGB;
        d.createHeadlessTarget();
        log(LogLevel::Info, "Rendu hors écran {}x{}", d.swapchainWidth, d.swapchainHeight);
    } else {
        d.createSwapchain();
    }
    return device;
}

Device::~Device() { m_impl->shutdown(); }

// Needs desc, window and headless to be set. Leaves the instance, the surface when there is a
// window, and the portability, debugUtils and validationLayer flags.
void Device::Impl::createInstance() {
    if (volkInitialize() != VK_SUCCESS)
        ZV_FATAL("Pilote Vulkan introuvable. Installez ou mettez à jour le pilote de la carte graphique.");

    uint32_t version = VK_API_VERSION_1_0;
    // The function is missing from Vulkan 1.0 loaders; version then stays at 1.0 and is refused
    // below.
    if (vkEnumerateInstanceVersion) vkEnumerateInstanceVersion(&version);
    // This is the loader's version; each GPU's own is checked in chooseGpu. Major sits from bit 22
    // and minor from bit 12, so 1.2 is 4194304 + 8192 = 4202496 and is shown as 1.2.
    if (version < VK_API_VERSION_1_3)
        ZV_FATAL(fmt::format("Vulkan 1.3 requis (le pilote fournit {}.{}). Mettez à jour le pilote graphique.",
                          (version >> 22) & 0x7F, (version >> 12) & 0x3FF));

    // The usual Vulkan pair of calls: the first asks for the count, the second fills a list of
    // that size.
    uint32_t count = 0;
    vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> available(count);
    vkEnumerateInstanceExtensionProperties(nullptr, &count, available.data());

    // The window names its surface extensions (VK_KHR_surface and the
    // windowing system's own); a window-less run enables none.
    std::vector<const char*> extensions;
    if (!headless) extensions = vulkanSurfaceExtensions(*window);
    // Drivers that implement Vulkan only in part, such as MoltenVK, are listed only if this
    // extension is enabled and the matching flag is set on the instance below.
    if (hasExtension(available, VK_KHR_PORTABILITY_ENUMERATION_EXTENSION_NAME)) {
        extensions.push_back(VK_KHR_PORTABILITY_ENUMERATION_EXTENSION_NAME);
        portability = true;
    }
    // The portability-subset device extension, enabled later in createLogicalDevice, depends on
    // this one.
    if (portability && hasExtension(available, VK_KHR_GET_PHYSICAL_DEVICE_PROPERTIES_2_EXTENSION_NAME))
        extensions.push_back(VK_KHR_GET_PHYSICAL_DEVICE_PROPERTIES_2_EXTENSION_NAME);
    // Enabled even without validation, because object names and scope labels use it as well.
    if (hasExtension(available, VK_EXT_DEBUG_UTILS_EXTENSION_NAME)) {
        extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
        debugUtils = true;
    }

    std::vector<const char*> layers;
    if (desc.validation) {
        // count is reused here; the extension list above already has its own size.
        vkEnumerateInstanceLayerProperties(&count, nullptr);
        std::vector<VkLayerProperties> available_layers(count);
        vkEnumerateInstanceLayerProperties(&count, available_layers.data());
        for (const VkLayerProperties& l : available_layers)
            if (std::strcmp(l.layerName, "VK_LAYER_KHRONOS_validation") == 0) validationLayer = true;
        // Validation is a request, not a requirement: without the layer the run goes on after a
        // warning.
        if (validationLayer) {
            layers.push_back("VK_LAYER_KHRONOS_validation");
            log(LogLevel::Info, "Validation Vulkan active");
        } else {
            log(LogLevel::Warn, "Couches de validation demandées mais absentes (installer le Vulkan SDK).");
        }
    }

    auto app = vkStruct<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
    app.pApplicationName = "Zorvan";
    app.applicationVersion = 0;
    app.pEngineName = "Zorvan";
    app.engineVersion = VK_MAKE_VERSION(0, 1, 0);
    app.apiVersion = VK_API_VERSION_1_3;

    auto ci = vkStruct<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
    // The flag is valid only together with the portability enumeration extension, so both hang on
    // the same bool.
    ci.flags = portability ? VK_INSTANCE_CREATE_ENUMERATE_PORTABILITY_BIT_KHR : 0;
    ci.pApplicationInfo = &app;
    ci.enabledLayerCount = static_cast<uint32_t>(layers.size());
    ci.ppEnabledLayerNames = layers.data();
    ci.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    ci.ppEnabledExtensionNames = extensions.data();
    ZV_VK_CHECK(vkCreateInstance(&ci, nullptr, &instance));
    // Loads the instance-level function pointers; the calls further down would go through null
    // pointers without it.
    volkLoadInstance(instance);

    // Only the validation layer makes the messenger worthwhile, so both are needed. Messages about
    // vkCreateInstance itself come too early for it.
    if (debugUtils && validationLayer) {
        auto mi = vkStruct<VkDebugUtilsMessengerCreateInfoEXT>(VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT);
        mi.messageSeverity =
            VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
        mi.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                         VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
        mi.pfnUserCallback = debugCallback;
        mi.pUserData = this;
        ZV_VK_CHECK(vkCreateDebugUtilsMessengerEXT(instance, &mi, nullptr, &messenger));
    }

    if (!headless) {
        // The window system's surface stands in for the Win32 one.
        const uint64_t created = createVulkanSurface(*window, instance);
        // A zero handle is reported as if a Vulkan call had failed.
        if (created == 0) detail::vulkanFailure("createVulkanSurface(*window, instance)",
                                                VK_ERROR_INITIALIZATION_FAILED, __FILE__, __LINE__);
        // The surface crosses the platform layer as an integer, which keeps Vulkan types out of
        // that interface.
        surface = reinterpret_cast<VkSurfaceKHR>(created);
    }
}

// Scores each GPU that has Vulkan 1.3 and a usable queue family, and keeps the best one's handle,
// properties and family. The surface must exist already, or present support is not checked.
void Device::Impl::chooseGpu() {
    uint32_t count = 0;
    vkEnumeratePhysicalDevices(instance, &count, nullptr);
    if (count == 0) ZV_FATAL("Aucune carte graphique compatible Vulkan.");
    std::vector<VkPhysicalDevice> devices(count);
    vkEnumeratePhysicalDevices(instance, &count, devices.data());

    // Starts below 0, so a GPU that scores 0 can still be picked.
    int32_t best = -1;
    for (VkPhysicalDevice candidate : devices) {
        VkPhysicalDeviceProperties props;
        vkGetPhysicalDeviceProperties(candidate, &props);
        // A recent loader can still list GPUs with older drivers.
        if (props.apiVersion < VK_API_VERSION_1_3) continue;

        uint32_t familyCount = 0;
        vkGetPhysicalDeviceQueueFamilyProperties(candidate, &familyCount, nullptr);
        std::vector<VkQueueFamilyProperties> families(familyCount);
        vkGetPhysicalDeviceQueueFamilyProperties(candidate, &familyCount, families.data());
        for (uint32_t i = 0; i < familyCount; ++i) {
            // Only one queue is ever created, so one family has to do graphics, compute and
            // presentation.
            const VkQueueFlags needed = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;
            if ((families[i].queueFlags & needed) != needed) continue;
            // Stays true without a surface, so a headless run accepts GPUs that cannot present.
            VkBool32 present = VK_TRUE;
            if (surface) vkGetPhysicalDeviceSurfaceSupportKHR(candidate, i, surface, &present);
            if (!present) continue;
            // Only the first suitable family is scored.
            const int32_t score = detail::scoreDevice(props.deviceType, families[i].timestampValidBits);
            // Strictly greater: of two GPUs with equal scores, the one listed first wins.
            if (score > best) {
                best = score;
                physical = candidate;
                properties = props;
                queueFamily = i;
                // With 0 valid bits the queue cannot write timestamps, and a period of 0 could not
                // turn ticks into time. beginScope then leaves its scopes untimed.
                timestamps = families[i].timestampValidBits > 0 && props.limits.timestampPeriod > 0.0f;
            }
            break;
        }
    }
    if (!physical) ZV_FATAL("Aucun GPU ne prend en charge Vulkan 1.3 avec affichage.");

    gpuName = properties.deviceName;
    // True for software drivers, which render into memory of this process, the case MemoryWarmer
    // is meant for.
    warmTargets = properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
    const uint32_t v = properties.apiVersion;
    log(LogLevel::Info, "GPU : {} (Vulkan {}.{}.{}, pilote {:#x})", gpuName, VK_API_VERSION_MAJOR(v),
        (v >> 12) & 0x3FF, v & 0xFFF, properties.driverVersion);
}

// Queries what the GPU supports, stops if a required feature is absent, enables those plus the
// optional ones present, then creates the device, its queue and the allocator.
void Device::Impl::createLogicalDevice() {
    // Built from the tail up, each struct pointing to the one before it, so that a single query
    // from the head fills all four.
    auto f13 = vkStruct<VkPhysicalDeviceVulkan13Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES);
    auto f12 = vkStruct<VkPhysicalDeviceVulkan12Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES, &f13);
    auto f11 = vkStruct<VkPhysicalDeviceVulkan11Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES, &f12);
    auto supported = vkStruct<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, &f11);
    vkGetPhysicalDeviceFeatures2(physical, &supported);

    // dynamicRendering serves beginRendering, synchronization2 the barriers, and the others the
    // binding flags and unsized arrays of the bindless set. A feature the code comes to depend on
    // belongs here and in the enabled chain below.
    const std::pair<const char*, VkBool32> required[] = {
        {"dynamicRendering", f13.dynamicRendering},
        {"synchronization2", f13.synchronization2},
        {"descriptorIndexing", f12.descriptorIndexing},
        {"runtimeDescriptorArray", f12.runtimeDescriptorArray},
        {"partiallyBound", f12.descriptorBindingPartiallyBound},
        {"sampledImageUpdateAfterBind", f12.descriptorBindingSampledImageUpdateAfterBind},
        {"storageImageUpdateAfterBind", f12.descriptorBindingStorageImageUpdateAfterBind},
        {"storageBufferUpdateAfterBind", f12.descriptorBindingStorageBufferUpdateAfterBind},
        {"updateUnusedWhilePending", f12.descriptorBindingUpdateUnusedWhilePending},
    };
    for (const auto& [name, present] : required)
        if (!present) ZV_FATAL(fmt::format("Fonctionnalité Vulkan requise absente : {}", name));

    // A second chain, apart from the queried one: handing the queried structs to vkCreateDevice
    // would switch on everything the GPU supports.
    auto e13 = vkStruct<VkPhysicalDeviceVulkan13Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES);
    auto e12 = vkStruct<VkPhysicalDeviceVulkan12Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES, &e13);
    auto e11 = vkStruct<VkPhysicalDeviceVulkan11Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES, &e12);
    auto enabled = vkStruct<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, &e11);
    e13.dynamicRendering = VK_TRUE;
    e13.synchronization2 = VK_TRUE;
    e12.descriptorIndexing = VK_TRUE;
    e12.runtimeDescriptorArray = VK_TRUE;
    e12.descriptorBindingPartiallyBound = VK_TRUE;
    e12.descriptorBindingSampledImageUpdateAfterBind = VK_TRUE;
    e12.descriptorBindingStorageImageUpdateAfterBind = VK_TRUE;
    e12.descriptorBindingStorageBufferUpdateAfterBind = VK_TRUE;
    e12.descriptorBindingUpdateUnusedWhilePending = VK_TRUE;

    // Optional features are copied from the query rather than set to true, because asking for one
    // the GPU lacks makes vkCreateDevice fail.
    const VkPhysicalDeviceFeatures& core = supported.features;
    VkPhysicalDeviceFeatures& on = enabled.features;
    on.imageCubeArray = core.imageCubeArray;
    on.independentBlend = core.independentBlend;
    on.multiDrawIndirect = core.multiDrawIndirect;
    on.depthClamp = core.depthClamp;
    on.depthBiasClamp = core.depthBiasClamp;
    on.fillModeNonSolid = core.fillModeNonSolid;
    on.samplerAnisotropy = core.samplerAnisotropy;
    // Remembered for createBindless, which may turn on anisotropic filtering only if the feature
    // was enabled.
    samplerAnisotropy = core.samplerAnisotropy == VK_TRUE;
    on.fragmentStoresAndAtomics = core.fragmentStoresAndAtomics;
    on.shaderStorageImageReadWithoutFormat = core.shaderStorageImageReadWithoutFormat;
    on.shaderStorageImageWriteWithoutFormat = core.shaderStorageImageWriteWithoutFormat;
    on.shaderInt64 = core.shaderInt64;
    // Block-compressed textures are created, so the feature they need is asked for.
    on.textureCompressionBC = core.textureCompressionBC;
    // Callers learn this through supportsBlockCompression and have to avoid BC formats when it is
    // false.
    blockCompression = core.textureCompressionBC == VK_TRUE;
    e11.shaderDrawParameters = f11.shaderDrawParameters;
    e12.drawIndirectCount = f12.drawIndirectCount;
    e12.shaderSampledImageArrayNonUniformIndexing = f12.shaderSampledImageArrayNonUniformIndexing;
    e12.shaderStorageBufferArrayNonUniformIndexing = f12.shaderStorageBufferArrayNonUniformIndexing;
    e12.scalarBlockLayout = f12.scalarBlockLayout;
    e12.hostQueryReset = f12.hostQueryReset;
    e13.shaderDemoteToHelperInvocation = f13.shaderDemoteToHelperInvocation;
    e13.maintenance4 = f13.maintenance4;
    if (!blockCompression)
        log(LogLevel::Warn, "Textures compressées BC non prises en charge : compression des textures désactivée");

    uint32_t count = 0;
    vkEnumerateDeviceExtensionProperties(physical, nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> available(count);
    vkEnumerateDeviceExtensionProperties(physical, nullptr, &count, available.data());
    std::vector<const char*> extensions;
    // A headless run never presents, so it also works on drivers without swapchain support.
    if (!headless) extensions.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    // Vulkan demands that this extension be enabled wherever the device lists it.
    if (hasExtension(available, "VK_KHR_portability_subset")) extensions.push_back("VK_KHR_portability_subset");
    // Only asked of the physical device, which needs it supported, not enabled.
    memoryBudget = hasExtension(available, VK_EXT_MEMORY_BUDGET_EXTENSION_NAME);

    // Passed by pointer, so it has to live until vkCreateDevice is called.
    const float priority = 1.0f;
    auto qi = vkStruct<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
    qi.queueFamilyIndex = queueFamily;
    qi.queueCount = 1;
    qi.pQueuePriorities = &priority;

    // The features travel in the pNext chain; pEnabledFeatures must then stay null, as Vulkan
    // forbids using both.
    auto ci = vkStruct<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO, &enabled);
    ci.queueCreateInfoCount = 1;
    ci.pQueueCreateInfos = &qi;
    ci.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    ci.ppEnabledExtensionNames = extensions.data();
    ZV_VK_CHECK(vkCreateDevice(physical, &ci, nullptr, &device));
    // Replaces the global function pointers with ones that call this device's driver directly,
    // which ties the process to one device at a time.
    volkLoadDevice(device);
    vkGetDeviceQueue(device, queueFamily, 0, &queue);

    // With volk there are no linked Vulkan functions, so the allocator gets these two loaders and
    // fetches the rest itself, as the macros set before its implementation ask.
    VmaVulkanFunctions functions{};
    functions.vkGetInstanceProcAddr = vkGetInstanceProcAddr;
    functions.vkGetDeviceProcAddr = vkGetDeviceProcAddr;
    VmaAllocatorCreateInfo ai{};
    ai.physicalDevice = physical;
    ai.device = device;
    ai.instance = instance;
    ai.vulkanApiVersion = VK_API_VERSION_1_3;
    ai.pVulkanFunctions = &functions;
    ZV_VK_CHECK(vmaCreateAllocator(&ai, &vma));
}

// Does nothing without debug utils or with an empty name, so callers need no check of their own.
void Device::Impl::setObjectName(VkObjectType type, uint64_t object, const std::string& name) const {
    if (!debugUtils || name.empty() || !vkSetDebugUtilsObjectNameEXT) return;
    auto ni = vkStruct<VkDebugUtilsObjectNameInfoEXT>(VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT);
    ni.objectType = type;
    ni.objectHandle = object;
    ni.pObjectName = name.c_str();
    vkSetDebugUtilsObjectNameEXT(device, &ni);
}

const char* Device::gpuName() const { return m_impl->gpuName.c_str(); }
bool Device::isHeadless() const { return m_impl->headless; }
bool Device::supportsBlockCompression() const { return m_impl->blockCompression; }
// Slots still free in the bindless buffer array, not memory.
uint32_t Device::freeBufferSlots() const { return m_impl->bufferIndices.freeCount(); }
uint64_t Device::targetMemory() const { return m_impl->targetMemory; }

// Returns the largest free amount in any one device-local heap, not the sum, since a single
// allocation cannot span heaps. A heap of 8 GB with a budget of 7 and 2 in use counts as 5; with a
// budget of 3 and 4 in use, it counts as 8.
uint64_t Device::Impl::freeDeviceMemory() const {
    auto budget = vkStruct<VkPhysicalDeviceMemoryBudgetPropertiesEXT>(
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_BUDGET_PROPERTIES_EXT);
    // The budget struct is chained only if the extension is there; otherwise heap sizes alone
    // decide.
    auto memory = vkStruct<VkPhysicalDeviceMemoryProperties2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_PROPERTIES_2,
                                                              memoryBudget ? &budget : nullptr);
    vkGetPhysicalDeviceMemoryProperties2(physical, &memory);
    uint64_t largest = 0;
    for (uint32_t i = 0; i < memory.memoryProperties.memoryHeapCount; ++i) {
        const VkMemoryHeap& heap = memory.memoryProperties.memoryHeaps[i];
        // Heaps in system memory are passed over, however large.
        if (!(heap.flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT)) continue;
        uint64_t free = heap.size;
        // A budget already spent says nothing usable: the heap's size stands.
        if (memoryBudget && budget.heapBudget[i] > budget.heapUsage[i])
            free = std::min(free, budget.heapBudget[i] - budget.heapUsage[i]);
        largest = std::max(largest, free);
    }
    return largest;
}

// Never 0, so callers can divide by it or clamp to it.
uint32_t Device::maxImageSide() const { return std::max(m_impl->properties.limits.maxImageDimension2D, 1u); }
void Device::waitIdle() {
    // Comes before the wait, so that uploads it submits are waited for as well.
    m_impl->flushUploads();
    ZV_VK_CHECK(vkDeviceWaitIdle(m_impl->device));
}
// Counts the errors seen by debugCallback. No messenger exists without the validation layer, so a
// count of 0 proves something only with validation on.
uint32_t Device::validationErrorCount() const { return m_impl->validationErrors.load(); }

// A snapshot of handles the Device still owns: callers must not destroy them, nor use them after
// the Device is gone.
NativeHandles Device::nativeHandles() const {
    const Impl& d = *m_impl;
    NativeHandles h;
    h.instance = d.instance;
    h.physicalDevice = d.physical;
    h.device = d.device;
    h.queue = d.queue;
    h.queueFamily = d.queueFamily;
    h.imageCount = d.headless ? 2 : static_cast<uint32_t>(d.swapchainImages.size());
    h.format = static_cast<uint32_t>(d.swapchainFormat);
    return h;
}

// A null handle gives a null image and skips the lookup. The image remains the texture's, and is
// valid only as long as that texture exists.
VkImage_T* Device::nativeImage(TextureHandle texture) const {
    if (!texture) return nullptr;
    return m_impl->textures.get(texture).image;
}

}  // namespace zv::rhi
