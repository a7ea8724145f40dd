#pragma once
// Small glTF files of nodes alone (no meshes), written by the tests that need
// a model's node hierarchy.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zv::test {

// Node i is named names[i] and hangs below parents[i] (-1: a root of the scene).
inline void writeNodeGltf(const std::filesystem::path& file, const std::vector<std::string>& names,
                          const std::vector<int>& parents) {
    nlohmann::json nodes = nlohmann::json::array(), roots = nlohmann::json::array();
    for (size_t i = 0; i < names.size(); ++i) nodes.push_back({{"name", names[i]}});
    for (size_t i = 0; i < names.size(); ++i) {
        if (parents[i] < 0) roots.push_back(i);
        else nodes[size_t(parents[i])]["children"].push_back(i);
    }
    const nlohmann::json doc = {{"asset", {{"version", "2.0"}}},
                                {"scene", 0},
                                {"scenes", {{{"nodes", roots}}}},
                                {"nodes", nodes}};
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << doc.dump();
}

// A chain: node i below node i - 1.
inline void writeNodeChainGltf(const std::filesystem::path& file, size_t count) {
    std::vector<std::string> names;
    std::vector<int> parents;
    for (size_t i = 0; i < count; ++i) {
        names.push_back("n" + std::to_string(i));
        parents.push_back(int(i) - 1);
    }
    writeNodeGltf(file, names, parents);
}

}  // namespace zv::test
