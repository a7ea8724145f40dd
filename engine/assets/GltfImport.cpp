/*
 * Turns a parsed glTF file into a Model: parseGltfFile() reads the file into tinygltf's
 * structures, then buildGltfModel() runs a GltfImport over them. Views are checked first, then the
 * accessors that lie in them, and from there on meshes, skins and animations read numbers through
 * those checked accessors. Textures and materials are created on demand while meshes are built,
 * and cached by their glTF index. Damaged parts are mostly logged and dropped so the rest still
 * loads, while an unreadable file, an unsupported required extension or a bad default scene
 * refuses the whole model.
 */
#include "assets/GltfImport.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include <tiny_gltf.h>

#include "assets/ModelResources.h"
#include "core/Files.h"
#include "core/Log.h"
#include "render/MeshData.h"
#include "render/Renderer.h"

namespace zv {

namespace {

namespace tg = tinygltf;

// Extensions this importer honours; a file requiring any other cannot be shown right.
constexpr const char* kSupportedRequired[] = {"KHR_materials_emissive_strength", "KHR_mesh_quantization"};

// Keeps the encoded bytes of URI images for the texture pipeline instead of
// decoding them inside the parser; images in buffer views are read from there.
bool keepEncodedImage(tg::Image* image, const int, std::string*, std::string*, int, int, const unsigned char* bytes,
                      int size, void*) {
    // Bytes of a data URI end up here and are later read back by GltfImport::texture(). An image
    // in a buffer view is not copied, since its bytes already stay in the buffer.
    if (image->bufferView < 0 && bytes && size > 0) {
        image->image.assign(bytes, bytes + size);
        image->as_is = true;
    }
    // Success even when nothing was kept, so an image alone does not make the parse fail;
    // texture() deals with an image that has no bytes.
    return true;
}

// Number of values in one element. 0 marks an unknown type, which checkAccessors() turns into an
// unreadable accessor.
int componentCount(int type) {
    switch (type) {
        case TINYGLTF_TYPE_SCALAR: return 1;
        case TINYGLTF_TYPE_VEC2: return 2;
        case TINYGLTF_TYPE_VEC3: return 3;
        case TINYGLTF_TYPE_VEC4: return 4;
        case TINYGLTF_TYPE_MAT2: return 4;
        case TINYGLTF_TYPE_MAT3: return 9;
        case TINYGLTF_TYPE_MAT4: return 16;
        default: return 0;
    }
}

// Bytes per component. 0 stands for the types not read here, doubles and 32-bit signed integers
// among them, and checkAccessors() leaves such accessors unreadable.
int componentSize(int componentType) {
    switch (componentType) {
        case TINYGLTF_COMPONENT_TYPE_BYTE:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
        case TINYGLTF_COMPONENT_TYPE_SHORT:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
        case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
        default: return 0;
    }
}

// One accessor checked against its view and buffer. Reads stay inside the
// accessor's elements: an element past the count, or an accessor that could
// not be checked, reads as missing and the caller's default stays.
struct Accessor {
    // Borrowed pointer into a tinygltf buffer, at the first element. The parsed data must outlive
    // the accessor, and its buffers must not be resized meanwhile.
    const uint8_t* base = nullptr;
    // Bytes from one element to the next, at least the size of an element; larger when attributes
    // are interleaved in one view.
    size_t stride = 0;
    size_t count = 0;
    int componentType = 0;
    int components = 0;
    bool normalized = false;
    bool zeros = false;     // no buffer view: every element reads as zeros
    bool readable = false;  // false: nothing can be read (sparse, damaged)

    // Readable through real bytes (not zeros).
    bool hasData() const { return readable && !zeros; }

    // One component as a float, with the glTF scaling when the accessor is normalized. The
    // multi-byte types go through memcpy because p need not be aligned for them.
    float component(const uint8_t* p) const {
        switch (componentType) {
            case TINYGLTF_COMPONENT_TYPE_FLOAT: {
                float f;
                std::memcpy(&f, p, 4);
                return f;
            }
            case TINYGLTF_COMPONENT_TYPE_BYTE: {
                const float c = float(int8_t(*p));
                // Signed types have one more negative value than positive: -128 / 127 is about
                // -1.008, so it is clamped to -1. The 16-bit case does the same for -32768.
                return normalized ? std::max(c / 127.0f, -1.0f) : c;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return normalized ? float(*p) / 255.0f : float(*p);
            case TINYGLTF_COMPONENT_TYPE_SHORT: {
                int16_t s;
                std::memcpy(&s, p, 2);
                return normalized ? std::max(float(s) / 32767.0f, -1.0f) : float(s);
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                uint16_t s;
                std::memcpy(&s, p, 2);
                return normalized ? float(s) / 65535.0f : float(s);
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
                uint32_t u;
                std::memcpy(&u, p, 4);
                // The normalized flag has no effect on 32-bit integers, and values above 2^24 are
                // rounded to the nearest float.
                return float(u);
            }
            default: return 0.0f;
        }
    }

    // One component as an integer, ignoring the normalized flag. Signed values are sign-extended,
    // so a joint index of -1 becomes 0xFFFFFFFF, which mesh() then rejects as past any joint
    // limit.
    uint32_t integer(const uint8_t* p) const {
        switch (componentType) {
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return *p;
            case TINYGLTF_COMPONENT_TYPE_BYTE: return uint32_t(int32_t(int8_t(*p)));
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                uint16_t s;
                std::memcpy(&s, p, 2);
                return s;
            }
            case TINYGLTF_COMPONENT_TYPE_SHORT: {
                int16_t s;
                std::memcpy(&s, p, 2);
                return uint32_t(int32_t(s));
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
                uint32_t u;
                std::memcpy(&u, p, 4);
                return u;
            }
            default: return 0;
        }
    }

    // Up to n floats of element i; false (out untouched) when the element
    // cannot be read or has more components than n.
    bool readFloat(size_t i, float* out, int n) const {
        // The size test refuses an accessor wider than the caller's array: a VEC4 read with n = 3
        // returns false. A narrower one is accepted and fills only its own components, so a VEC2
        // read into three floats leaves the third at the caller's default.
        if (!readable || i >= count || n < components) return false;
        if (zeros) {
            for (int c = 0; c < components; ++c) out[c] = 0.0f;
            return true;
        }
        const uint8_t* p = base + i * stride;
        const int size = componentSize(componentType);
        for (int c = 0; c < components; ++c) out[c] = component(p + c * size);
        return true;
    }

    // Joint indices: at most four components, integer types only.
    bool readUint(size_t i, uint32_t* out, int n) const {
        if (!readable || i >= count || n < components || components > 4) return false;
        // Float joints are refused rather than rounded, so the caller's zeros stay in place.
        if (componentType == TINYGLTF_COMPONENT_TYPE_FLOAT) return false;
        if (zeros) {
            for (int c = 0; c < components; ++c) out[c] = 0;
            return true;
        }
        const uint8_t* p = base + i * stride;
        const int size = componentSize(componentType);
        for (int c = 0; c < components; ++c) out[c] = integer(p + c * size);
        return true;
    }

    // Vertex indices: unsigned 8, 16 and 32-bit give a value, anything else 0.
    uint32_t readIndex(size_t i) const {
        // An index of 0 is also a valid vertex, so the result does not tell a failed read from a
        // real one. mesh() therefore tests hasData() first and stays below count.
        if (!readable || zeros || i >= count) return 0;
        if (componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
            componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
            componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
            return 0;
        return integer(base + i * stride);
    }
};

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The state of one import, used for a single model and then thrown away. It holds references to
// the parsed data, the resources and the model, so all three must outlive it. buildGltfModel()
// calls its steps in a fixed order, because the later ones rely on tables filled by the earlier
// ones.
struct GltfImport {
    const tg::Model& data;
    std::filesystem::path folder;
    std::string file;  // as logged
    ModelResources& resources;
    Model& model;
    // One flag per buffer view, set by checkViews(). Whoever turns a view into a pointer must look
    // here first.
    std::vector<uint8_t> viewValid;
    // Same indices as the glTF accessors. Sized once by checkAccessors(), so the pointers that
    // accessor() gives out stay valid during the build.
    std::vector<Accessor> accessors;
    std::unordered_map<int, rhi::TextureHandle> textures[2];  // by image: linear, sRGB
    // Holds the materials that some built primitive uses, by glTF index. The default material is
    // kept apart and is not counted in the final log line.
    std::unordered_map<int, MaterialHandle> materials;
    MaterialHandle defaultMaterial;
    // One list per mesh and one box per primitive kept in it, in the same order as model.meshes;
    // computeModelBounds() takes both.
    std::vector<std::vector<Aabb>> primitiveBounds;
    std::vector<uint32_t> meshJointLimit;  // smallest joint count of the skins drawing each mesh; ~0 none
    size_t repairedNormals = 0;
    std::unordered_set<int> missingImages;

    GltfImport(const tg::Model& d, std::filesystem::path dir, std::string f, ModelResources& r, Model& m)
        : data(d), folder(std::move(dir)), file(std::move(f)), resources(r), model(m) {}

    // Null only for an index outside the table. A damaged accessor still gives a pointer, with
    // readable left false, so callers must also check hasData() or the result of a read.
    const Accessor* accessor(int index) const {
        if (index < 0 || size_t(index) >= accessors.size()) return nullptr;
        return &accessors[size_t(index)];
    }

    void checkViews() {
        viewValid.assign(data.bufferViews.size(), 0);
        for (size_t v = 0; v < data.bufferViews.size(); ++v) {
            const tg::BufferView& view = data.bufferViews[v];
            // The offset is tested before it is subtracted, so the unsigned difference cannot
            // wrap, and no sum of offset and length is formed that could overflow. In a buffer of
            // 100 bytes, a view at offset 40 may have length 60 but not 61.
            const bool ok = view.buffer >= 0 && size_t(view.buffer) < data.buffers.size() &&
                            view.byteOffset <= data.buffers[size_t(view.buffer)].data.size() &&
                            view.byteLength <= data.buffers[size_t(view.buffer)].data.size() - view.byteOffset;
            viewValid[v] = ok;
            if (!ok) log(LogLevel::Warn, "glTF : vue de tampon {} hors de son tampon dans {}, ignorée", v, file);
        }
    }

    // Fills the accessor table from the view flags, so checkViews() must have run. This is where
    // bounds are proved once for the whole accessor; the read methods then only compare the
    // element index with count.
    void checkAccessors() {
        accessors.resize(data.accessors.size());
        for (size_t a = 0; a < data.accessors.size(); ++a) {
            const tg::Accessor& src = data.accessors[a];
            Accessor& dst = accessors[a];
            dst.componentType = src.componentType;
            dst.components = componentCount(src.type);
            dst.normalized = src.normalized;
            dst.count = src.count;
            const int csize = componentSize(src.componentType);
            // The entry keeps its count but stays unreadable, and no warning is given here. Sparse
            // accessors are left out whole, since reading only their base values would give wrong
            // data.
            if (src.sparse.isSparse || dst.components == 0 || csize == 0) continue;  // reads nothing
            if (src.bufferView < 0) {
                dst.zeros = true;
                dst.readable = true;
                continue;
            }
            // Matrices of small components have padded columns; only float matrices are read.
            if (dst.components > 4 && csize != 4) {
                log(LogLevel::Warn, "glTF : accesseur {} de {} illisible (matrice non flottante), ignoré", a, file);
                continue;
            }
            bool ok = size_t(src.bufferView) < data.bufferViews.size() && viewValid[size_t(src.bufferView)];
            const size_t elementSize = size_t(dst.components) * size_t(csize);
            if (ok) {
                const tg::BufferView& view = data.bufferViews[size_t(src.bufferView)];
                // A byteStride of 0 means tightly packed, so the step is the element size itself.
                const size_t stride = view.byteStride ? view.byteStride : elementSize;
                // A stride smaller than the element is refused. As elementSize is above 0 here,
                // this also rules out a division by zero below.
                ok = stride >= elementSize && src.byteOffset <= view.byteLength;
                if (ok && src.count > 0) {
                    const size_t room = view.byteLength - src.byteOffset;
                    // The last element needs its own size, not a full stride. With 96 bytes of
                    // room, elements of 12 and a stride of 16, (96 - 12) / 16 = 5, so count may be
                    // 6: the last one covers bytes 80 to 91. Dividing rather than multiplying
                    // count by stride avoids overflow on a huge count.
                    ok = room >= elementSize && (src.count - 1) <= (room - elementSize) / stride;
                }
                if (ok) {
                    dst.base = data.buffers[size_t(view.buffer)].data.data() + view.byteOffset + src.byteOffset;
                    dst.stride = stride;
                    dst.readable = true;
                }
            }
            if (!ok) log(LogLevel::Warn, "glTF : accesseur {} hors de sa vue de tampon dans {}, ignoré", a, file);
        }
    }

    // Gives the texture for one material slot, creating it on first use. Every slot that names an
    // existing image also adds an entry to refs, even if the texture itself comes from the cache
    // or cannot be created. The caller fills in ref.material later, once the material has a
    // handle.
    rhi::TextureHandle texture(int textureIndex, bool srgb, ModelTextureRef::Slot slot,
                               std::vector<ModelTextureRef>& refs) {
        if (textureIndex < 0) return {};
        if (size_t(textureIndex) >= data.textures.size()) {
            log(LogLevel::Warn, "glTF : texture {} inexistante dans {}, ignorée", textureIndex, file);
            return {};
        }
        const int imageIndex = data.textures[size_t(textureIndex)].source;
        if (imageIndex < 0) return {};
        if (size_t(imageIndex) >= data.images.size()) {
            log(LogLevel::Warn, "glTF : image {} inexistante dans {}, ignorée", imageIndex, file);
            return {};
        }
        const tg::Image& image = data.images[size_t(imageIndex)];
        ModelTextureRef ref;
        ref.slot = slot;
        ref.srgb = srgb;
        // An image comes from one of three places: a buffer view, a file named by its URI, or a
        // data URI whose bytes the parser has already decoded. rfind with position 0 tests only
        // the start of the string.
        const bool fromFile = image.bufferView < 0 && !image.uri.empty() && image.uri.rfind("data:", 0) != 0;
        if (fromFile) ref.file = pathToUtf8(folder / pathFromUtf8(decodeUri(image.uri)));
        refs.push_back(ref);

        // Linear and sRGB textures are cached apart, so an image used both as base colour and as
        // normal map is created twice, once for each reading of its texels.
        auto& cache = textures[srgb ? 1 : 0];
        if (auto it = cache.find(imageIndex); it != cache.end()) return it->second;
        TextureSource source;
        source.srgb = srgb;
        source.name = image.name.empty() ? "gltf" : image.name;
        if (image.bufferView >= 0) {
            const size_t v = size_t(image.bufferView);
            if (v < data.bufferViews.size() && viewValid[v]) {
                const tg::BufferView& view = data.bufferViews[v];
                // Borrowed from the parsed buffers, which stay alive for the whole build.
                source.data = data.buffers[size_t(view.buffer)].data.data() + view.byteOffset;
                source.size = view.byteLength;
            } else {
                log(LogLevel::Warn, "glTF : image {} hors de son tampon dans {}, ignorée", imageIndex, file);
            }
        } else if (fromFile) {
            source.file = pathFromUtf8(ref.file);
            std::error_code ec;
            if (!std::filesystem::is_regular_file(source.file, ec)) {
                // Said once per image, whichever slots and colour spaces use it.
                if (missingImages.insert(imageIndex).second)
                    log(LogLevel::Warn, "Texture introuvable : {}", image.uri);
                source.file.clear();
            }
        } else if (!image.image.empty()) {
            // A data URI, already decoded by the parser.
            source.data = image.image.data();
            source.size = image.image.size();
        }
        rhi::TextureHandle handle;
        if (source.data || !source.file.empty()) handle = resources.createTexture(source);
        // An empty handle is cached too, so an image that failed is not tried again for the next
        // material in the same colour space.
        cache[imageIndex] = handle;
        return handle;
    }

    // Undoes percent encoding: "%20" becomes 2 * 16 + 0 = 32, a space. A '%' not followed by two
    // hex digits is kept as it is, so "50%.png" passes unchanged.
    static std::string decodeUri(const std::string& uri) {
        std::string out;
        out.reserve(uri.size());
        for (size_t i = 0; i < uri.size(); ++i) {
            auto hex = [](char c) -> int {
                if (c >= '0' && c <= '9') return c - '0';
                if (c >= 'a' && c <= 'f') return c - 'a' + 10;
                if (c >= 'A' && c <= 'F') return c - 'A' + 10;
                return -1;
            };
            if (uri[i] == '%' && i + 2 < uri.size() && hex(uri[i + 1]) >= 0 && hex(uri[i + 2]) >= 0) {
                out.push_back(static_cast<char>(hex(uri[i + 1]) * 16 + hex(uri[i + 2])));
                // Skips the two digits; the loop's own increment steps over the '%'.
                i += 2;
            } else {
                out.push_back(uri[i]);
            }
        }
        // A file name cannot hold a zero byte, so the text ends at the first one: "a%00b" gives
        // "a".
        if (const size_t zero = out.find('\0'); zero != std::string::npos) out.resize(zero);
        return out;
    }

    // Gives the handle for a glTF material, building it the first time a primitive asks. A
    // primitive without a material has index -1 and gets the shared default silently; an index
    // past the list gets the same default after a warning.
    MaterialHandle material(int index) {
        if (index < 0 || size_t(index) >= data.materials.size()) {
            if (index >= 0)
                log(LogLevel::Warn, "glTF : matériau {} inexistant dans {}, matériau par défaut", index, file);
            if (!defaultMaterial) {
                Material m;
                m.name = "glTF (défaut)";
                defaultMaterial = resources.createMaterial(m);
            }
            return defaultMaterial;
        }
        if (auto it = materials.find(index); it != materials.end()) return it->second;
        const tg::Material& src = data.materials[size_t(index)];
        std::vector<ModelTextureRef> refs;
        Material m;
        m.name = src.name.empty() ? "glTF" : src.name;
        static constexpr const char* kPbrKeys[] = {"baseColorFactor", "metallicFactor", "roughnessFactor",
                                                   "baseColorTexture", "metallicRoughnessTexture"};
        // The parser fills pbrMetallicRoughness with glTF's defaults even when the file has no
        // such block, so the keys it actually read are checked. With none of them present, base
        // colour, metallic and roughness keep the defaults of Material.
        bool hasPbr = false;
        for (const char* key : kPbrKeys) hasPbr = hasPbr || src.values.count(key) != 0;
        if (hasPbr) {
            const auto& pbr = src.pbrMetallicRoughness;
            if (pbr.baseColorFactor.size() == 4)
                m.baseColor = {float(pbr.baseColorFactor[0]), float(pbr.baseColorFactor[1]),
                               float(pbr.baseColorFactor[2]), float(pbr.baseColorFactor[3])};
            m.metallic = float(pbr.metallicFactor);
            m.roughness = float(pbr.roughnessFactor);
            // Colour images, here and for emissive, are read as sRGB. Metallic-roughness, normal
            // and occlusion maps hold plain numbers and must stay linear.
            m.baseColorTexture = texture(pbr.baseColorTexture.index, true, ModelTextureRef::Slot::BaseColor, refs);
            m.metallicRoughnessTexture =
                texture(pbr.metallicRoughnessTexture.index, false, ModelTextureRef::Slot::MetallicRoughness, refs);
        }
        m.normalTexture = texture(src.normalTexture.index, false, ModelTextureRef::Slot::Normal, refs);
        m.normalScale = src.normalTexture.index >= 0 ? float(src.normalTexture.scale) : 1.0f;
        m.occlusionTexture = texture(src.occlusionTexture.index, false, ModelTextureRef::Slot::Occlusion, refs);
        m.emissiveTexture = texture(src.emissiveTexture.index, true, ModelTextureRef::Slot::Emissive, refs);
        if (src.emissiveFactor.size() == 3)
            m.emissive = {float(src.emissiveFactor[0]), float(src.emissiveFactor[1]), float(src.emissiveFactor[2])};
        if (auto ext = src.extensions.find("KHR_materials_emissive_strength"); ext != src.extensions.end()) {
            const tg::Value& strength = ext->second.Get("emissiveStrength");
            // A missing or non-numeric strength leaves the default intensity.
            if (strength.IsNumber()) m.emissiveIntensity = float(strength.GetNumberAsDouble());
        }
        // glTF gives alphaCutoff a meaning only in MASK mode, so in the other modes the value from
        // the file is not copied.
        if (src.alphaMode == "MASK") m.alphaCutoff = float(src.alphaCutoff);
        if (src.alphaMode == "BLEND") m.transparent = true;
        const MaterialHandle handle = resources.createMaterial(m);
        // Done after createMaterial() because the references need its handle. The cache above
        // returns earlier for a known material, so each one adds its references to the model once.
        for (ModelTextureRef& ref : refs) {
            ref.material = handle;
            model.textures.push_back(std::move(ref));
        }
        materials[index] = handle;
        return handle;
    }

    // Builds the drawable primitives of mesh m. A primitive that cannot be used is skipped on its
    // own and the others are still built. Must be called once per mesh in index order, since it
    // appends to primitiveBounds; jointLimits() must have run before.
    std::vector<ModelPrimitive> mesh(size_t m) {
        const tg::Mesh& src = data.meshes[m];
        const std::string meshName = src.name.empty() ? fmt::format("mesh{}", m) : src.name;
        std::vector<ModelPrimitive> out;
        std::vector<Aabb> bounds;
        for (size_t j = 0; j < src.primitives.size(); ++j) {
            const tg::Primitive& prim = src.primitives[j];
            // Points, lines, strips and fans are passed over without a warning. j still counts
            // them, so the keys of the other primitives follow their place in the file.
            if (prim.mode != TINYGLTF_MODE_TRIANGLES) continue;
            const Accessor *position = nullptr, *normal = nullptr, *tangent = nullptr, *uv = nullptr, *joints = nullptr,
                           *weights = nullptr;
            for (const auto& [semantic, index] : prim.attributes) {
                const Accessor* a = accessor(index);
                if (!a) {
                    log(LogLevel::Warn, "glTF : attribut {} du maillage {} sans accesseur valide dans {}", semantic,
                        meshName, file);
                    continue;
                }
                if (semantic == "POSITION")
                    position = a;
                else if (semantic == "NORMAL")
                    normal = a;
                else if (semantic == "TANGENT")
                    tangent = a;
                else if (semantic == "TEXCOORD_0")
                    uv = a;
                else if (semantic == "JOINTS_0")
                    joints = a;
                else if (semantic == "WEIGHTS_0")
                    weights = a;
            }
            const std::string key = modelMeshKey(model.path, meshName, j);
            // An accessor without a buffer view is refused here as well: all its positions would
            // be zero, leaving nothing to draw.
            if (!position || !position->hasData() || position->count == 0) {
                log(LogLevel::Warn, "glTF : primitive {} sans positions lisibles, ignorée", key);
                continue;
            }
            MeshData mesh;
            const size_t n = position->count;
            mesh.vertices.resize(n);
            bool nonFinite = false;
            for (size_t i = 0; i < n; ++i) {
                Vertex& v = mesh.vertices[i];
                // These defaults remain for whatever cannot be read. The positions alone set the
                // vertex count, so if there are 100 positions and 80 normals, the last 20 vertices
                // get (0, 1, 0).
                float p[3] = {0, 0, 0}, nr[3] = {0, 1, 0}, t[2] = {0, 0}, tg4[4] = {1, 0, 0, 1};
                position->readFloat(i, p, 3);
                if (normal) normal->readFloat(i, nr, 3);
                if (uv) uv->readFloat(i, t, 2);
                if (tangent) tangent->readFloat(i, tg4, 4);
                v.position = {p[0], p[1], p[2]};
                // One bad coordinate rejects the whole primitive, before computeBounds() or the
                // renderer sees it.
                if (!finite(v.position)) nonFinite = true;
                // A non-finite normal is rebuilt from the faces, as a zero one.
                v.normal = finite({nr[0], nr[1], nr[2]}) ? Vec3{nr[0], nr[1], nr[2]} : Vec3{0, 0, 0};
                v.u = std::isfinite(t[0]) ? t[0] : 0.0f;
                v.v = std::isfinite(t[1]) ? t[1] : 0.0f;
                v.tangent = {tg4[0], tg4[1], tg4[2], tg4[3]};
            }
            if (nonFinite) {
                log(LogLevel::Warn, "glTF : primitive {} aux positions non finies, ignorée", key);
                continue;
            }
            // Both attributes are needed; with only one of them the mesh stays unskinned. When
            // filled, skin runs parallel to vertices.
            if (joints && weights) {
                const uint32_t limit = meshJointLimit[m];
                size_t dropped = 0;
                mesh.skin.resize(n);
                for (size_t i = 0; i < n; ++i) {
                    uint32_t jn[4] = {0, 0, 0, 0};
                    float w[4] = {0, 0, 0, 0};
                    joints->readUint(i, jn, 4);
                    weights->readFloat(i, w, 4);
                    for (int k = 0; k < 4; ++k) {
                        if (!std::isfinite(w[k]) || w[k] < 0) w[k] = 0;
                        // An influence naming a joint the skin lacks is dropped.
                        if (jn[k] >= limit || jn[k] > 0xFFFF) {
                            // Only slots that carried weight are counted, as dropping an unused
                            // slot changes nothing and needs no warning.
                            if (w[k] > 0) ++dropped;
                            jn[k] = 0;
                            w[k] = 0;
                        }
                    }
                    mesh.skin[i] = packSkin(jn, w);
                }
                if (dropped)
                    log(LogLevel::Warn, "glTF : primitive {} : {} influences vers des articulations absentes, ignorées",
                        key, dropped);
            }
            // Indices, whole triangles only, every one inside the vertex list.
            const Accessor* indices = prim.indices >= 0 ? accessor(prim.indices) : nullptr;
            // A primitive that names indices but has none to read is dropped; drawing its vertices
            // in file order instead would join the wrong corners.
            if (prim.indices >= 0 && (!indices || !indices->hasData())) {
                log(LogLevel::Warn, "glTF : primitive {} aux indices illisibles, ignorée", key);
                continue;
            }
            const size_t indexCount = indices ? indices->count : n;
            // 10 indices give 10 - 10 % 3 = 9, that is three triangles, with the last index left
            // out.
            const size_t whole = indexCount - indexCount % 3;
            if (whole != indexCount)
                log(LogLevel::Warn,
                    "glTF : primitive {} : {} indices, pas un multiple de 3 ; le dernier triangle incomplet est ignoré",
                    key, indexCount);
            mesh.indices.reserve(whole);
            size_t badTriangles = 0;
            for (size_t t = 0; t < whole; t += 3) {
                uint32_t tri[3];
                bool ok = true;
                for (size_t c = 0; c < 3; ++c) {
                    // Without an index list the vertices are taken in order, three for each
                    // triangle.
                    tri[c] = indices ? indices->readIndex(t + c) : uint32_t(t + c);
                    ok = ok && tri[c] < n;
                }
                // The triangle goes as a whole: leaving out one corner would shift all the indices
                // that follow.
                if (!ok) {
                    ++badTriangles;
                    continue;
                }
                mesh.indices.insert(mesh.indices.end(), tri, tri + 3);
            }
            if (badTriangles)
                log(LogLevel::Warn, "glTF : primitive {} : {} triangles aux indices hors des {} sommets, ignorés", key,
                    badTriangles, n);
            if (mesh.indices.empty()) {
                log(LogLevel::Warn, "glTF : primitive {} sans triangle valide, ignorée", key);
                continue;
            }
            // Normals are repaired first, so that tangents are computed from the final ones.
            // Tangents given by the file are kept.
            repairedNormals += mesh.repairNormals();
            if (!tangent) mesh.computeTangents();
            mesh.computeBounds();
            const MeshHandle handle = resources.createMesh(mesh, key, key);
            if (!handle) continue;  // the renderer found nothing it could draw
            // Handle and bounds are added together, so both lists stay the same length. Materials
            // are requested only here, so one used solely by skipped primitives is never created.
            out.push_back({handle, material(prim.material)});
            bounds.push_back(mesh.bounds);
        }
        // Added even when empty, so that the position in this list remains the mesh index.
        primitiveBounds.push_back(std::move(bounds));
        return out;
    }

    // Fills model.nodes with the same indices as the file, which the roots, skins and animations
    // refer to. Runs in three steps: local transforms, parent links, then the cutting of loops,
    // which needs all the links in place.
    void nodes() {
        const size_t count = data.nodes.size();
        model.nodes.assign(count, ModelNode{});
        for (size_t i = 0; i < count; ++i) {
            const tg::Node& src = data.nodes[i];
            ModelNode& node = model.nodes[i];
            node.name = src.name.empty() ? fmt::format("nœud {}", i) : src.name;
            // A full matrix takes priority over separate translation, rotation and scale. glTF
            // lists it column by column, and the 16 values are copied in that order before being
            // split.
            if (src.matrix.size() == 16) {
                Mat4 mat;
                for (int k = 0; k < 16; ++k) mat.m[k] = float(src.matrix[size_t(k)]);
                decompose(mat, node.translation, node.rotation, node.scale);
            } else {
                if (src.translation.size() == 3)
                    node.translation = {float(src.translation[0]), float(src.translation[1]),
                                        float(src.translation[2])};
                if (src.scale.size() == 3) node.scale = {float(src.scale[0]), float(src.scale[1]), float(src.scale[2])};
                if (src.rotation.size() == 4) {
                    const Quat q{float(src.rotation[0]), float(src.rotation[1]), float(src.rotation[2]),
                                 float(src.rotation[3])};
                    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
                    // Rotations are brought to unit length: (0, 0, 0, 2) becomes (0, 0, 0, 1). A
                    // zero or non-finite length cannot be divided by and gives the identity.
                    node.rotation = len > 0 && std::isfinite(len) ? Quat{q.x / len, q.y / len, q.z / len, q.w / len}
                                                                  : Quat{0, 0, 0, 1};
                }
            }
            if (!finite(node.translation) || !finite(node.scale) || !std::isfinite(node.rotation.w)) {
                log(LogLevel::Warn, "glTF : nœud « {} » à la transformation non finie, remise à l'identité", node.name);
                node.translation = {0, 0, 0};
                node.rotation = {0, 0, 0, 1};
                node.scale = {1, 1, 1};
            }
            node.mesh = src.mesh;
            node.skin = src.skin;
            // -1 means no mesh and passes silently; the same holds for the skin below. Anything
            // else outside the list is reported and set to -1.
            if (src.mesh >= int(data.meshes.size()) || src.mesh < -1) {
                log(LogLevel::Warn, "glTF : nœud « {} » : maillage {} inexistant, ignoré", node.name, src.mesh);
                node.mesh = -1;
            }
            if (src.skin >= int(data.skins.size()) || src.skin < -1) {
                log(LogLevel::Warn, "glTF : nœud « {} » : squelette {} inexistant, ignoré", node.name, src.skin);
                node.skin = -1;
            }
        }
        // glTF stores children; the model stores parents.
        for (size_t i = 0; i < count; ++i) {
            for (int child : data.nodes[i].children) {
                if (child < 0 || size_t(child) >= count) {
                    log(LogLevel::Warn, "glTF : nœud « {} » : enfant {} inexistant, ignoré", model.nodes[i].name,
                        child);
                    continue;
                }
                ModelNode& c = model.nodes[size_t(child)];
                if (size_t(child) == i) {
                    log(LogLevel::Warn, "glTF : nœud « {} » est son propre enfant, lien ignoré", c.name);
                    continue;
                }
                // The first parent in node order wins, so each node has at most one parent as glTF
                // requires.
                if (c.parent >= 0) {
                    log(LogLevel::Warn, "glTF : nœud « {} » a plusieurs parents, seul le premier est gardé", c.name);
                    continue;
                }
                c.parent = int32_t(i);
            }
        }
        // Remember which nodes were roots before cutting loops to report them.
        std::vector<int32_t> before(count);
        // Comparing with this copy shows which links the repair cut: a node that had a parent
        // before and has none now was part of a loop.
        for (size_t i = 0; i < count; ++i) before[i] = model.nodes[i].parent;
        if (repairNodeLinks(model) > 0) {
            for (size_t i = 0; i < count; ++i)
                if (before[i] >= 0 && model.nodes[i].parent < 0)
                    log(LogLevel::Warn, "glTF : boucle de parenté au nœud « {} » dans {}, il devient une racine",
                        model.nodes[i].name, file);
        }
    }

    void roots() {
        // A default scene naming no scene was refused before the build.
        int scene = data.defaultScene;
        // With no default scene the first one is used. If the file has no scene at all, every node
        // without a parent becomes a root, so this must run after nodes() has settled the links.
        if (scene < 0 && !data.scenes.empty()) scene = 0;
        if (scene >= 0) {
            for (int n : data.scenes[size_t(scene)].nodes) {
                if (n < 0 || size_t(n) >= model.nodes.size())
                    log(LogLevel::Warn, "glTF : la scène nomme le nœud {} inexistant, ignoré", n);
                else
                    model.roots.push_back(n);
            }
        } else {
            for (size_t i = 0; i < model.nodes.size(); ++i)
                if (model.nodes[i].parent < 0) model.roots.push_back(int32_t(i));
        }
    }

    // Adds one entry per glTF skin, in order, so that node.skin still points at the right one. A
    // refused skin stays in the list with no joints.
    void skins() {
        for (size_t s = 0; s < data.skins.size(); ++s) {
            const tg::Skin& src = data.skins[s];
            ModelSkin skin;
            bool ok = true;
            for (int j : src.joints) {
                if (j < 0 || size_t(j) >= data.nodes.size()) ok = false;
                skin.joints.push_back(j);
            }
            if (!ok) {
                // Keeping the list with a stand-in would move vertices to the wrong bone.
                log(LogLevel::Warn, "glTF : squelette {} nomme un nœud inexistant dans {}, ignoré", s, file);
                skin.joints.clear();
            }
            const Accessor* ibm = src.inverseBindMatrices >= 0 ? accessor(src.inverseBindMatrices) : nullptr;
            skin.inverseBindMatrices.assign(skin.joints.size(), Mat4{});
            for (size_t k = 0; k < skin.joints.size(); ++k) {
                if (!ibm) break;
                float m[16];
                // A joint without a readable matrix keeps the default Mat4, for example the last
                // two of 12 joints when the accessor holds 10 matrices.
                if (ibm->readFloat(k, m, 16)) std::memcpy(skin.inverseBindMatrices[k].m, m, sizeof m);
            }
            model.skins.push_back(std::move(skin));
        }
    }

    // Works out how many joints mesh() may refer to, from the file alone, as the model's skins and
    // nodes do not exist yet when meshes are built.
    void jointLimits() {
        meshJointLimit.assign(data.meshes.size(), ~0u);
        for (const tg::Node& node : data.nodes) {
            if (node.mesh < 0 || size_t(node.mesh) >= data.meshes.size()) continue;
            uint32_t joints = 0;
            if (node.skin >= 0 && size_t(node.skin) < data.skins.size()) {
                bool ok = true;
                for (int j : data.skins[size_t(node.skin)].joints) ok = ok && j >= 0 && size_t(j) < data.nodes.size();
                // A skin naming a node that does not exist counts as having no joints, the same
                // rule by which skins() empties it. All the influences of the mesh are then
                // dropped.
                joints = ok ? uint32_t(data.skins[size_t(node.skin)].joints.size()) : 0;
            } else {
                continue;  // drawn unskinned: the joints are never looked up
            }
            // One mesh may be drawn with several skins. With skins of 20 and 35 joints the limit
            // is 20, so that the single vertex buffer fits them both.
            meshJointLimit[size_t(node.mesh)] = std::min(meshJointLimit[size_t(node.mesh)], joints);
        }
    }

    // Builds one clip per glTF animation, kept even if all its channels are skipped, so clip
    // indices match the file. Targets are checked against model.nodes, so nodes() must come first.
    void animations() {
        for (size_t a = 0; a < data.animations.size(); ++a) {
            const tg::Animation& src = data.animations[a];
            AnimationClip clip;
            clip.name = src.name.empty() ? fmt::format("Animation {}", a) : src.name;
            for (const tg::AnimationChannel& ch : src.channels) {
                // A channel without a target node or a valid sampler is skipped silently; glTF
                // allows a channel to leave out its node.
                if (ch.target_node < 0 || ch.sampler < 0 || size_t(ch.sampler) >= src.samplers.size()) continue;
                if (size_t(ch.target_node) >= model.nodes.size()) {
                    log(LogLevel::Warn, "glTF : animation « {} » vise le nœud {} inexistant, piste ignorée", clip.name,
                        ch.target_node);
                    continue;
                }
                AnimationTrack track;
                if (ch.target_path == "translation")
                    track.path = TrackPath::Translation;
                else if (ch.target_path == "rotation")
                    track.path = TrackPath::Rotation;
                else if (ch.target_path == "scale")
                    track.path = TrackPath::Scale;
                else
                    continue;
                const tg::AnimationSampler& sampler = src.samplers[size_t(ch.sampler)];
                const Accessor* input = accessor(sampler.input);
                const Accessor* output = accessor(sampler.output);
                if (!input || !input->hasData()) {
                    log(LogLevel::Warn, "glTF : animation {} : temps des clés illisibles, piste ignorée", clip.name);
                    continue;
                }
                track.node = ch.target_node;
                // Only STEP holds a value until the next key. CUBICSPLINE is marked like LINEAR,
                // and its tangents are not read.
                track.interpolate = sampler.interpolation == "STEP" ? 0 : 1;
                const bool cubic = sampler.interpolation == "CUBICSPLINE";
                const int comps = track.path == TrackPath::Rotation ? 4 : 3;
                const size_t n = input->count;
                track.times.resize(n, 0.0f);
                track.values.resize(n, Vec4{0, 0, 0, 1});
                for (size_t k = 0; k < n; ++k) {
                    float t = 0;
                    input->readFloat(k, &t, 1);
                    // A non-finite time becomes 0, so it cannot spread into the clip's duration.
                    track.times[k] = std::isfinite(t) ? t : 0.0f;
                    float v[4] = {0, 0, 0, 1};
                    // A cubic spline stores three elements per key: in-tangent, value,
                    // out-tangent. The value of key 2 is therefore element 3 * 2 + 1 = 7.
                    if (output) output->readFloat(cubic ? 3 * k + 1 : k, v, comps);
                    track.values[k] = {v[0], v[1], v[2], v[3]};
                }
                // glTF orders key times upwards, so the last key ends the track. The clip lasts as
                // long as its longest track.
                if (!track.times.empty() && track.times.back() > clip.duration) clip.duration = track.times.back();
                clip.tracks.push_back(std::move(track));
            }
            model.animations.push_back(std::move(clip));
        }
    }
};

}  // namespace

namespace detail {

// Finds the folder that assetPath is relative to, by climbing one level from the file's folder for
// each folder in assetPath. For "/data/assets/models/a/b.gltf" and "models/a/b.gltf" there are
// three parts, so it climbs twice from "/data/assets/models/a" to "/data/assets". Without a usable
// asset path the file's own folder is the root.
std::filesystem::path assetRootOf(const std::filesystem::path& file, const std::string& assetPath) {
    std::filesystem::path root = file.parent_path();
    if (assetPath.empty() || !isSafeAssetPath(assetPath)) return root;
    const std::filesystem::path relative = pathFromUtf8(assetPath).lexically_normal();
    auto levels = std::distance(relative.begin(), relative.end());
    for (; levels > 1 && root.has_relative_path(); --levels) root = root.parent_path();
    return root;
}

namespace {

// Called by tinygltf for each side file it wants. The path is checked against the guard's root
// before anything is opened. Both failures add "File not found", the text parseGltfFile() looks
// for to report absent binary data. An empty file counts as a failure.
bool readSideFile(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
    const auto* guard = static_cast<const GltfSideFileGuard*>(user);
    if (!isPathInside(pathFromUtf8(path), guard->root())) {
        // A model names its buffers and images; it must not reach files outside the assets.
        if (!guard->quiet())
            log(LogLevel::Warn, "glTF : fichier « {} » refusé pour {} : il sort du dossier des ressources", path,
                guard->model());
        if (err) *err += "File not found : " + path + "\n";
        return false;
    }
    // Through the engine's reader: a named pipe or a device is not read.
    std::optional<std::vector<uint8_t>> bytes = readFileBytes(pathFromUtf8(path));
    if (!bytes || bytes->empty()) {
        if (err) *err += "File not found : " + path + "\n";
        return false;
    }
    out->assign(bytes->begin(), bytes->end());
    return true;
}

// The reader's own test opens the file, which blocks on a named pipe.
bool sideFileExists(const std::string& path, void*) {
    std::error_code ec;
    return std::filesystem::is_regular_file(pathFromUtf8(path), ec);
}

}  // namespace

// Installs the file callbacks on the reader and hands them this object as user data. The guard
// must therefore stay alive, at the same address, for as long as the reader loads files.
GltfSideFileGuard::GltfSideFileGuard(tinygltf::TinyGLTF& reader, const std::filesystem::path& root, std::string model,
                                     bool quiet)
    : m_root(root), m_model(std::move(model)), m_quiet(quiet) {
    reader.SetFsCallbacks(tg::FsCallbacks{&sideFileExists, &tg::ExpandFilePath, &readSideFile, &tg::WriteWholeFile, this});
}

// Reads and parses the file into data; on failure it logs the cause, puts a short form of it in
// *why if given, and returns false. data may then be partly filled and should not be used.
bool parseGltfFile(const std::filesystem::path& file, tinygltf::Model& data, const std::filesystem::path& root,
                   std::string* why) {
    const std::string name = file.string();
    const std::optional<std::vector<uint8_t>> bytes = readFileBytes(file);
    // tinygltf takes the length as an unsigned int, so a larger file would have its size cut short
    // by the casts below.
    if (!bytes || bytes->empty() || bytes->size() > 0xFFFFFFFFu) {
        log(LogLevel::Error, "glTF illisible : {}", name);
        if (why) *why = !bytes ? "lecture impossible" : bytes->empty() ? "fichier vide" : "plus de 4 Gio";
        return false;
    }
    // Runs on the raw bytes before tinygltf sees them. It receives why, so no further message is
    // added here.
    if (!checkGltfMembers(bytes->data(), bytes->size(), name, why)) return false;
    tg::TinyGLTF reader;
    reader.SetImageLoader(keepEncodedImage, nullptr);
    // Declared after the reader and before the load: it must be in place when the first side file
    // is requested.
    const GltfSideFileGuard guard(reader, root.empty() ? file.parent_path() : root, name);
    std::string err, warn;
    const std::string base = file.parent_path().string();
    // The first four bytes decide between binary and text, not the file's extension, so a misnamed
    // file still loads.
    const bool binary = bytes->size() >= 4 && std::memcmp(bytes->data(), "glTF", 4) == 0;
    bool ok = false;
    // An exception from the parser is turned into an ordinary failure, so callers only have to
    // test the result.
    try {
        ok = binary ? reader.LoadBinaryFromMemory(&data, &err, &warn, bytes->data(), unsigned(bytes->size()), base)
                    : reader.LoadASCIIFromString(&data, &err, &warn, reinterpret_cast<const char*>(bytes->data()),
                                                 unsigned(bytes->size()), base);
    } catch (const std::exception& e) {
        err = e.what();
        ok = false;
    }
    while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) err.pop_back();
    if (ok) return true;
    // Only buffers are required side files: the reader's "not found" is about one of them.
    const bool buffers =
        err.find("Failed to load external") != std::string::npos || err.find("File not found") != std::string::npos;
    if (buffers)
        log(LogLevel::Error, "glTF : données binaires introuvables pour {}", name);
    else
        log(LogLevel::Error, "glTF illisible : {}", name);
    if (!err.empty()) log(LogLevel::Error, "glTF : {}", err);
    // The reader's own text past its first line repeats or details it.
    if (why) *why = buffers ? "données binaires introuvables" : err.empty() ? "glTF invalide" : err.substr(0, err.find('\n'));
    return false;
}

bool gltfExtensionSupported(const std::string& extension) {
    for (const char* s : kSupportedRequired)
        if (extension == s) return true;
    return false;
}

// Logs the refusal and gives the same reason, without the file name, to the caller.
void refuseExtension(const std::string& extension, const std::string& file, std::string* why) {
    const std::string reason = fmt::format("extension requise non prise en charge « {} »", extension);
    log(LogLevel::Error, "glTF : {}, modèle refusé : {}", reason, file);
    if (why) *why = reason;
}

// Builds the model from data that has already been parsed; parsing is separate so that either half
// can be called alone. Returns null only for the two refusals at the top, both made before any
// mesh, texture or material is created.
std::shared_ptr<Model> buildGltfModel(const tinygltf::Model& data, const std::filesystem::path& file,
                                      ModelResources& resources, const std::string& assetPath, std::string* why) {
    const std::string name = file.string();
    for (const std::string& ext : data.extensionsRequired) {
        if (!gltfExtensionSupported(ext)) {
            refuseExtension(ext, name, why);
            return nullptr;
        }
    }
    // -1 means that the file names no default scene. Any other value must exist, because roots()
    // uses it as an index without a further check.
    if (data.defaultScene >= int(data.scenes.size()) || data.defaultScene < -1) {
        const std::string reason = fmt::format("scène par défaut {} inexistante", data.defaultScene);
        log(LogLevel::Error, "glTF : {}, modèle refusé : {}", reason, name);
        if (why) *why = reason;
        return nullptr;
    }
    auto model = std::make_shared<Model>();
    model->path = assetPath;
    // Views, accessors and joint limits must be ready, in that order, before the first mesh is
    // read.
    GltfImport import(data, file.parent_path(), name, resources, *model);
    import.checkViews();
    import.checkAccessors();
    import.jointLimits();
    for (size_t m = 0; m < data.meshes.size(); ++m) model->meshes.push_back(import.mesh(m));
    // Skins first: the node check drops skin indices past the model's skins.
    import.skins();
    import.nodes();
    import.roots();
    import.animations();
    // Comes last, as it needs the finished node tree as well as the boxes collected by mesh().
    computeModelBounds(*model, import.primitiveBounds);
    if (import.repairedNormals)
        log(LogLevel::Warn, "glTF : {} normales nulles ou de longueur fausse corrigées dans {}", import.repairedNormals,
            name);
    log(LogLevel::Info, "glTF chargé : {} ({} nœuds, {} maillages, {} matériaux, {} squelettes, {} animations)",
        model->path, model->nodes.size(), model->meshes.size(), import.materials.size(), model->skins.size(),
        model->animations.size());
    return model;
}

}  // namespace detail

// The parsed data lives in this function for the whole build, because accessors and texture
// sources point straight into its buffers.
std::shared_ptr<Model> loadGltfModel(const std::filesystem::path& file, ModelResources& resources,
                                     const std::string& assetPath, std::string* why) {
    tg::Model data;
    if (!detail::parseGltfFile(file, data, detail::assetRootOf(file, assetPath), why)) return nullptr;
    return detail::buildGltfModel(data, file, resources, assetPath, why);
}

std::shared_ptr<Model> loadGltfModel(const std::filesystem::path& file, Renderer& renderer,
                                     const std::string& assetPath) {
    // An adapter that lives only for this call. This overload returns no reason for a failure; it
    // appears only in the log.
    RendererResources resources(renderer);
    return loadGltfModel(file, resources, assetPath);
}

}  // namespace zv
