// volk loads the driver, VMA allocates through volk's pointers: the way the
// renderer will use them.
#include <volk.h>

#define VMA_IMPLEMENTATION
// With volk the vk names are pointers filled in at run time, so VMA must not bind to linked
// prototypes. The two settings belong together: VMA fetches the functions it needs through the two
// loader entries passed in VmaVulkanFunctions.
#define VMA_STATIC_VULKAN_FUNCTIONS 0
#define VMA_DYNAMIC_VULKAN_FUNCTIONS 1
#include <vk_mem_alloc.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>
#include <vector>

TEST(Deps, VulkanThroughVolkAndVmaOnLavapipe) {
    // This must succeed before any other Vulkan call, because volk's function pointers are null
    // until the loader library is found.
    ASSERT_EQ(volkInitialize(), VK_SUCCESS);
    ASSERT_GE(volkGetInstanceVersion(), VK_API_VERSION_1_3);

    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "zv_deps_tests";
    app.apiVersion = VK_API_VERSION_1_3;
    VkInstanceCreateInfo instanceInfo{};
    instanceInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    instanceInfo.pApplicationInfo = &app;
    VkInstance instance = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateInstance(&instanceInfo, nullptr, &instance), VK_SUCCESS);
    // Instance-level pointers such as vkEnumeratePhysicalDevices are filled here, so this has to
    // follow vkCreateInstance and precede the device search.
    volkLoadInstance(instance);

    uint32_t count = 0;
    ASSERT_EQ(vkEnumeratePhysicalDevices(instance, &count, nullptr), VK_SUCCESS);
    std::vector<VkPhysicalDevice> devices(count);
    ASSERT_EQ(vkEnumeratePhysicalDevices(instance, &count, devices.data()), VK_SUCCESS);
    VkPhysicalDevice lavapipe = VK_NULL_HANDLE;
    for (VkPhysicalDevice device : devices) {
        VkPhysicalDeviceProperties props{};
        vkGetPhysicalDeviceProperties(device, &props);
        // Both conditions are needed: another CPU driver would pass the type test alone. If
        // several devices match, the last one is kept.
        if (props.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU &&
            std::string_view(props.deviceName).find("llvmpipe") != std::string_view::npos) {
            lavapipe = device;
        }
    }
    ASSERT_NE(lavapipe, VK_NULL_HANDLE) << "no lavapipe device among " << count;

    uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(lavapipe, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> families(familyCount);
    vkGetPhysicalDeviceQueueFamilyProperties(lavapipe, &familyCount, families.data());
    // familyCount doubles as the not-found value: with 3 families the valid indices are 0 to 2,
    // and 3 fails the ASSERT_LT below, as does an empty list.
    uint32_t family = familyCount;
    for (uint32_t i = 0; i < familyCount; ++i) {
        if ((families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) != 0) {
            family = i;
            break;
        }
    }
    ASSERT_LT(family, familyCount);

    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo{};
    queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queueInfo.queueFamilyIndex = family;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;
    VkDeviceCreateInfo deviceInfo{};
    deviceInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    deviceInfo.queueCreateInfoCount = 1;
    deviceInfo.pQueueCreateInfos = &queueInfo;
    VkDevice device = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateDevice(lavapipe, &deviceInfo, nullptr, &device), VK_SUCCESS);
    // From here the global device-level pointers belong to this one device; a second device in the
    // process would need its own table.
    volkLoadDevice(device);

    VmaVulkanFunctions functions{};
    functions.vkGetInstanceProcAddr = vkGetInstanceProcAddr;
    functions.vkGetDeviceProcAddr = vkGetDeviceProcAddr;
    VmaAllocatorCreateInfo allocatorInfo{};
    allocatorInfo.vulkanApiVersion = VK_API_VERSION_1_3;
    allocatorInfo.physicalDevice = lavapipe;
    allocatorInfo.device = device;
    allocatorInfo.instance = instance;
    allocatorInfo.pVulkanFunctions = &functions;
    VmaAllocator allocator = VK_NULL_HANDLE;
    ASSERT_EQ(vmaCreateAllocator(&allocatorInfo, &allocator), VK_SUCCESS);

    VkBufferCreateInfo bufferInfo{};
    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bufferInfo.size = 256;
    bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    VmaAllocationCreateInfo allocInfo{};
    allocInfo.usage = VMA_MEMORY_USAGE_AUTO;
    // With VMA_MEMORY_USAGE_AUTO, mapping requires one of the host access flags. Sequential write
    // promises that the memory is only written, never read, which the memset keeps.
    allocInfo.flags = VMA_ALLOCATION_CREATE_HOST_ACCESS_SEQUENTIAL_WRITE_BIT | VMA_ALLOCATION_CREATE_MAPPED_BIT;
    VkBuffer buffer = VK_NULL_HANDLE;
    VmaAllocation allocation = VK_NULL_HANDLE;
    VmaAllocationInfo result{};
    EXPECT_EQ(vmaCreateBuffer(allocator, &bufferInfo, &allocInfo, &buffer, &allocation, &result), VK_SUCCESS);
    EXPECT_NE(buffer, VK_NULL_HANDLE);
    EXPECT_GE(result.size, bufferInfo.size);
    // Fatal, unlike the checks before it, since the memset would write through this pointer.
    ASSERT_NE(result.pMappedData, nullptr);
    std::memset(result.pMappedData, 0x5A, bufferInfo.size);
    EXPECT_EQ(vmaFlushAllocation(allocator, allocation, 0, VK_WHOLE_SIZE), VK_SUCCESS);

    // Teardown runs in reverse order of creation: the allocator must outlive its buffers, the
    // device the allocator, and the instance the device.
    vmaDestroyBuffer(allocator, buffer, allocation);
    vmaDestroyAllocator(allocator);
    vkDestroyDevice(device, nullptr);
    vkDestroyInstance(instance, nullptr);
}
