#include "assets/TexturePrefetch.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <tiny_gltf.h>

#include "assets/GltfImport.h"
#include "assets/TextureInternal.h"
#include "assets/TexturePipeline.h"
#include "core/Files.h"

namespace zv {
namespace {

// One background thread, started by the first request. Jobs still queued when
// it stops are dropped, never run.
class PrefetchWorker {
public:
    ~PrefetchWorker() { stopAndJoin(); }

    void post(std::function<void()> job) {
        {
            std::lock_guard lock(m_mutex);
            // After shutdown no preload runs any more, and none starts a thread.
            if (m_stop) return;
            if (!m_thread.joinable()) m_thread = std::thread([this] { run(); });
            m_queue.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

    int32_t pending() {
        std::lock_guard lock(m_mutex);
        return m_running + static_cast<int32_t>(m_queue.size());
    }

    void stopAndJoin() {
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
            dropped.swap(m_queue);
        }
        m_wake.notify_all();
        dropped.clear();
        if (m_thread.joinable()) m_thread.join();
    }

private:
    void run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (m_stop) return;
            if (m_queue.empty()) {
                m_wake.wait(lock);
                continue;
            }
            // Counted as running under the same lock that dequeues it, so the
            // pending count never reads 0 while a job is in progress.
            std::function<void()> job = std::move(m_queue.front());
            m_queue.pop_front();
            m_running += 1;
            lock.unlock();
            job();
            lock.lock();
            m_running -= 1;
            lock.unlock();
            job = nullptr;
            lock.lock();
        }
    }

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    int32_t m_running = 0;
    bool m_stop = false;
};

PrefetchWorker& worker() {
    // Built first so that they are destroyed last: at exit the worker's
    // destructor waits for a running job that still uses them.
    static const bool cacheReady = (textureMemoryCacheSize(), true);
    (void)cacheReady;
    static PrefetchWorker instance;
    return instance;
}

// Keeps each image's encoded bytes instead of decoding them; data URIs (no
// buffer view, no file name) are left out, they are not prepared ahead.
bool keepEncodedImage(tinygltf::Image* image, const int, std::string*, std::string*, int, int,
                      const unsigned char* bytes, int size, void*) {
    if (image->bufferView >= 0 || !image->uri.empty()) image->image.assign(bytes, bytes + std::max(size, 0));
    return true;
}

void warmModelImages(const std::filesystem::path& path, bool binary) {
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(keepEncodedImage, nullptr);
    // Only a warm-up: images outside the model's own folder are left to the import.
    const detail::GltfSideFileGuard guard(loader, path.parent_path(), path.string(), true);
    tinygltf::Model model;
    std::string error, warning;
    const bool loaded = binary ? loader.LoadBinaryFromFile(&model, &error, &warning, path.string())
                               : loader.LoadASCIIFromFile(&model, &error, &warning, path.string());
    if (!loaded) return;

    // The first slot that uses an image decides its colour space, as the import does.
    std::vector<std::pair<int, bool>> images;
    auto add = [&](int textureIndex, bool srgb) {
        if (textureIndex < 0 || size_t(textureIndex) >= model.textures.size()) return;
        const int source = model.textures[size_t(textureIndex)].source;
        if (source < 0 || size_t(source) >= model.images.size()) return;
        for (const auto& entry : images)
            if (entry.first == source) return;
        images.emplace_back(source, srgb);
    };
    for (const tinygltf::Material& m : model.materials) {
        add(m.pbrMetallicRoughness.baseColorTexture.index, true);
        add(m.emissiveTexture.index, true);
        add(m.pbrMetallicRoughness.metallicRoughnessTexture.index, false);
        add(m.normalTexture.index, false);
        add(m.occlusionTexture.index, false);
    }
    for (const auto& [index, srgb] : images) {
        std::vector<unsigned char>& bytes = model.images[size_t(index)].image;
        if (!bytes.empty()) warmPreparedTexture(std::move(bytes), srgb);
    }
}

}  // namespace

void prefetchTextureFile(const std::filesystem::path& path, bool srgb) {
    worker().post([path, srgb] {
        std::optional<std::vector<uint8_t>> bytes = readFileBytes(path);
        if (bytes) warmPreparedTexture(std::move(*bytes), srgb);
    });
}

void prefetchModelFile(const std::filesystem::path& path) {
    std::string extension = path.filename().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension != ".glb" && extension != ".gltf") return;
    const bool binary = extension == ".glb";
    worker().post([path, binary] { warmModelImages(path, binary); });
}

int32_t prefetchPendingCount() { return worker().pending(); }

void shutdownTexturePipeline() {
    worker().stopAndJoin();
    detail::setTexturePipelineJobs(nullptr);
    clearTextureMemoryCache();
}

}  // namespace zv
