// The tiled navigation-mesh bake: gathering the static input and its change
// hash, one job per tile on the job system, then the mesh, query and crowd.

#include "navigation/Navigation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include "core/JobSystem.h"
#include "core/Log.h"
#include "ecs/Components.h"
#include "ecs/TerrainComponent.h"
#include "ecs/World.h"
#include "navigation/NavigationImpl.h"

namespace zv {
namespace {

// Set on walkable polygons by buildTile and required by the query filter in the constructor; the
// two must agree or queries find nothing.
constexpr uint16_t kWalkableFlag = 1;

// Builder messages: errors reach the log, progress and warnings do not.
class Ctx final : public rcContext {
public:
    Ctx() : rcContext(true) {}

protected:
    // The text is taken with its given length, and a negative length counts as empty rather than
    // turning into a huge size_t.
    void doLog(const rcLogCategory category, const char* message, const int length) override {
        if (category != RC_LOG_ERROR) return;
        ::zv::log(LogLevel::Warn, "Navigation : {}", std::string_view(message, size_t(std::max(length, 0))));
    }
};

}  // namespace

// The static geometry of one bake and its change hash.
struct Navigation::BakeInput {
    std::vector<Vec3> vertices;
    // Triangle list: three entries per triangle, each an index into vertices.
    std::vector<int32_t> indices;
    uint64_t hash = 0x14650FB0739D0383ull;

    void hashBytes(const void* data, size_t size) {
        const auto* b = static_cast<const unsigned char*>(data);
        // Each byte is mixed in before the multiplication, so order matters: the same bodies
        // visited in another order give another hash.
        for (size_t i = 0; i < size; ++i) hash = (hash ^ b[i]) * 0x100000001B3ull;
    }
    // Hashes the raw bytes of v, so T must have no padding, whose content would make the hash vary
    // between equal inputs.
    template <typename T>
    void hashValue(const T& v) {
        hashBytes(&v, sizeof v);
    }
    uint64_t finalHash() const { return hash ^ uint64_t(vertices.size()); }
    void add(const Mat4& m, Vec3 p) { vertices.push_back(transformPoint(m, p)); }
    // When gathering began, the start of a bake's time.
    std::chrono::steady_clock::time_point started;
};

namespace {

using Input = Navigation::BakeInput;

// Adds eight corners and twelve triangles. The bits of k choose the signs of x, y and z: k = 5 is
// +x, -y, +z.
void appendBox(Input& in, const Mat4& m, Vec3 half, Vec3 offset) {
    const int32_t base = int32_t(in.vertices.size());
    for (int k = 0; k < 8; ++k)
        in.add(m, offset + Vec3{k & 1 ? half.x : -half.x, k & 2 ? half.y : -half.y, k & 4 ? half.z : -half.z});
    // Two triangles per face, wound so that normals point outwards. The order matters: the slope
    // test reads the normal, and a top face such as 2, 6, 3 must point up to be walkable.
    static constexpr int32_t kTris[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                          2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    for (int32_t i : kTris) in.indices.push_back(base + i);
}

// Seven rings of ten points from the top pole to the bottom one, 70 vertices and 120 triangles.
// The pole rings repeat one point ten times, which keeps the indexing uniform at the cost of some
// zero-area triangles.
void appendSphere(Input& in, const Mat4& m, float radius, Vec3 offset) {
    const int32_t base = int32_t(in.vertices.size());
    for (int i = 0; i <= 6; ++i) {
        const float theta = float(i) * kPi / 6.0f;
        for (int j = 0; j < 10; ++j) {
            const float phi = float(j) * 2.0f * kPi / 10.0f;
            in.add(m, offset + radius * Vec3{std::sin(theta) * std::cos(phi), std::cos(theta),
                                             std::sin(theta) * std::sin(phi)});
        }
    }
    const auto v = [base](int i, int j) { return base + 10 * i + j; };
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 10; ++j) {
            // Wraps from 9 to 0 to close the ring.
            const int j2 = (j + 1) % 10;
            in.indices.insert(in.indices.end(), {v(i, j), v(i, j2), v(i + 1, j), v(i, j2), v(i + 1, j2), v(i + 1, j)});
        }
}

// Collects the world-space triangles of static bodies and hashes what they come from along the
// way. What is hashed here decides which scene changes make ensureBaked bake again.
Input gatherStaticGeometry(World& world, const NavigationContext& context) {
    Input in;
    in.started = std::chrono::steady_clock::now();
    // World matrices must be current before they are read, or a body moved this frame would be
    // baked at its old place.
    world.updateTransforms();
    world.view<RigidBodyComponent>().each([&](Entity e, RigidBodyComponent& rb) {
        // Type 0 is the static body. Moving bodies would leave holes where they stood at bake
        // time, and sensors block nothing.
        if (rb.type != 0 || rb.sensor) return;
        const Mat4 m = world.worldMatrix(e);
        in.hashBytes(m.m, sizeof m.m);
        // Terrain is used only when its height array matches its resolution: 257 needs 66049
        // values. Otherwise the entity goes on to the collider path below.
        if (const TerrainComponent* t = world.tryGet<TerrainComponent>(e);
            t && t->loaded && t->resolution >= 2 &&
            t->heights.size() == size_t(t->resolution) * size_t(t->resolution)) {
            if (context.terrainGeometry)
                context.terrainGeometry(world, e, *t, t->resolution <= 256 ? 2u : 4u, in.vertices, in.indices);
            in.hashBytes(t->heights.data(), t->heights.size() * sizeof(float));
            // A valid terrain stands for the whole entity, so a collider on it is not added a
            // second time.
            return;
        }
        std::optional<NavMeshSource> mesh;
        if (const auto* mr = world.tryGet<MeshRendererComponent>(e); mr && mr->mesh.generation != 0 && context.meshes)
            mesh = context.meshes(mr->mesh);
        // Without a collider the shape stays 0, a box: fitted to the mesh bounds when there are
        // any, else a unit cube.
        uint8_t kind = 0;
        Vec3 half{0.5f, 0.5f, 0.5f}, offset;
        float radius = 0, halfHeight = 0;
        if (const auto* c = world.tryGet<ColliderComponent>(e)) {
            kind = c->shape;
            half = c->halfExtents;
            radius = c->radius;
            halfHeight = c->halfHeight;
            offset = c->offset;
        } else if (mesh && mesh->bounds.max.x >= mesh->bounds.min.x) {
            half = mesh->bounds.halfExtents();
            offset = mesh->bounds.center();
        }
        // Shape data is hashed before the switch, so a change counts even for a shape that adds no
        // triangles.
        in.hashValue(kind);
        in.hashBytes(&half, 12);
        in.hashValue(radius);
        in.hashValue(halfHeight);
        in.hashBytes(&offset, 12);
        switch (kind) {
        case 0: appendBox(in, m, half, offset); break;
        case 1: appendSphere(in, m, radius, offset); break;
        // Approximated by the box around it: radius 0.3 and half-height 0.6 give a box 0.6 wide
        // and 1.8 tall.
        case 2: appendBox(in, m, {radius, halfHeight + radius, radius}, offset); break;
        case 3:
            if (mesh) {
                // Taken before the vertices are added, because the mesh's own indices start at 0
                // while the list is shared by all bodies.
                const int32_t base = int32_t(in.vertices.size());
                for (const Vec3& p : mesh->positions) in.add(m, p);
                for (const uint32_t i : mesh->indices) in.indices.push_back(base + int32_t(i));
                const uint32_t counts[2] = {uint32_t(mesh->indices.size()), uint32_t(mesh->positions.size())};
                in.hashBytes(counts, sizeof counts);
            }
            break;
        default: break;
        }
    });
    // An index past the vertices (a damaged mesh) would send the builder out of bounds.
    const int32_t count = int32_t(in.vertices.size());
    if (std::any_of(in.indices.begin(), in.indices.end(), [count](int32_t i) { return i < 0 || i >= count; })) {
        log(LogLevel::Warn, "Navigation : indices de maillage invalides ignorés");
        std::vector<int32_t> kept;
        // Steps by whole triangles, so one bad index drops its triangle and the others stay
        // aligned. The negative test also catches unsigned indices too large for int32_t.
        for (size_t t = 0; t + 2 < in.indices.size(); t += 3) {
            const int32_t* tri = &in.indices[t];
            if (std::all_of(tri, tri + 3, [count](int32_t i) { return i >= 0 && i < count; }))
                kept.insert(kept.end(), tri, tri + 3);
        }
        in.indices.swap(kept);
    }
    // Cuts an incomplete last triangle: 10 indices become 9.
    in.indices.resize(in.indices.size() / 3 * 3);
    return in;
}

// Result of one tile. data stays null when the tile has nothing walkable or a step failed.
// Otherwise it is a Detour allocation that must end up owned by the mesh or be freed with dtFree.
struct NavTileData {
    unsigned char* data = nullptr;
    int size = 0;
    int polygons = 0;
};

// Holds references to locals of bakeGathered, which therefore waits for the jobs before it
// returns.
struct BakeShared {
    const NavSettings& s;
    const std::vector<float>& verts;
    const std::vector<int32_t>& tris;
    const std::vector<unsigned char>& areas;
    float bmin[3];
    float bmax[3];
};

// One tile, on a worker: reads the shared input, writes only its own record.
void buildTile(const BakeShared& b, int tx, int ty, NavTileData& out) {
    const NavSettings& s = b.s;
    const float cs = s.cellSize, ch = s.cellHeight;
    rcConfig cfg{};
    cfg.cs = cs;
    cfg.ch = ch;
    cfg.walkableSlopeAngle = s.agentMaxSlope;
    // Converts agent sizes to cells, rounding to the strict side: height and radius up, climb
    // down. With cells 0.5 high, a height of 1.75 needs 4 cells and a climb of 0.75 allows 1.
    cfg.walkableHeight = int(std::ceil(s.agentHeight / ch));
    cfg.walkableClimb = int(std::floor(s.agentMaxClimb / ch));
    cfg.walkableRadius = int(std::ceil(s.agentRadius / cs));
    cfg.maxEdgeLen = int(12.0f / cs);
    cfg.maxSimplificationError = 1.3f;
    // Recast wants an area in cells, so the side length is squared: 8 becomes 64.
    cfg.minRegionArea = int(s.regionMinSize * s.regionMinSize);
    cfg.mergeRegionArea = 400;
    cfg.maxVertsPerPoly = 6;
    cfg.tileSize = s.tileSize;
    // Margin of cells around the tile, so that erosion and region building near its edge see the
    // geometry next door and neighbouring tiles agree along the seam. Tile size 64 with radius 2
    // gives a border of 5 and a grid 74 wide.
    cfg.borderSize = cfg.walkableRadius + 3;
    cfg.width = cfg.height = s.tileSize + 2 * cfg.borderSize;
    cfg.detailSampleDist = 6.0f * cs;
    cfg.detailSampleMaxError = ch;
    const float tileWorld = float(s.tileSize) * cs;
    // With 64 cells of 0.25 a tile covers 16 units; tile 1 with a border of 5 spans 14.75 to 33.25
    // from the origin.
    cfg.bmin[0] = b.bmin[0] + float(tx) * tileWorld - float(cfg.borderSize) * cs;
    cfg.bmin[1] = b.bmin[1];
    cfg.bmin[2] = b.bmin[2] + float(ty) * tileWorld - float(cfg.borderSize) * cs;
    cfg.bmax[0] = b.bmin[0] + float(tx + 1) * tileWorld + float(cfg.borderSize) * cs;
    cfg.bmax[1] = b.bmax[1];
    cfg.bmax[2] = b.bmin[2] + float(ty + 1) * tileWorld + float(cfg.borderSize) * cs;

    // Triangles whose x-z bounds touch the bordered tile. Their indices still refer to the full
    // vertex array, which is why that whole array goes to the rasteriser.
    std::vector<int> selected;
    std::vector<unsigned char> selectedAreas;
    const size_t triCount = b.tris.size() / 3;
    for (size_t t = 0; t < triCount; ++t) {
        const int32_t* tri = &b.tris[t * 3];
        float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
        for (int k = 0; k < 3; ++k) {
            const float* v = &b.verts[size_t(tri[k]) * 3];
            lo[0] = std::min(lo[0], v[0]);
            hi[0] = std::max(hi[0], v[0]);
            lo[1] = std::min(lo[1], v[2]);
            hi[1] = std::max(hi[1], v[2]);
        }
        if (hi[0] < cfg.bmin[0] || lo[0] > cfg.bmax[0] || hi[1] < cfg.bmin[2] || lo[1] > cfg.bmax[2]) continue;
        selected.insert(selected.end(), tri, tri + 3);
        selectedAreas.push_back(b.areas[t]);
    }
    if (selected.empty()) return;

    Ctx ctx;
    rcHeightfield* hf = rcAllocHeightfield();
    rcCompactHeightfield* chf = nullptr;
    rcContourSet* cset = nullptr;
    rcPolyMesh* pmesh = nullptr;
    rcPolyMeshDetail* dmesh = nullptr;
    // Each exit after this point must call it. Recast's free functions accept null, so it works at
    // whatever stage the build stopped.
    const auto done = [&] {
        rcFreeHeightField(hf);
        rcFreeCompactHeightfield(chf);
        rcFreeContourSet(cset);
        rcFreePolyMesh(pmesh);
        rcFreePolyMeshDetail(dmesh);
    };
    const int nverts = int(b.verts.size() / 3);
    const int ntris = int(selected.size() / 3);
    if (!hf || !rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cs, ch) ||
        !rcRasterizeTriangles(&ctx, b.verts.data(), nverts, selected.data(), selectedAreas.data(), ntris, *hf,
                              cfg.walkableClimb)) {
        done();
        return;
    }
    // These filters change the walkable marks of the heightfield, so they run before the compact
    // heightfield is built from it.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf);
    chf = rcAllocCompactHeightfield();
    // The order is fixed: erosion first, so that the distance field covers only ground the agent's
    // centre may use, then regions, which are grown from that distance field.
    if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf) ||
        !rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf) || !rcBuildDistanceField(&ctx, *chf) ||
        !rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) {
        done();
        return;
    }
    cset = rcAllocContourSet();
    // No contours means no usable ground in this tile, which is a normal result and leaves the
    // record empty.
    if (!cset ||
        !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset, RC_CONTOUR_TESS_WALL_EDGES) ||
        cset->nconts == 0) {
        done();
        return;
    }
    pmesh = rcAllocPolyMesh();
    dmesh = rcAllocPolyMeshDetail();
    if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh) || pmesh->npolys == 0 || !dmesh ||
        !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh)) {
        done();
        return;
    }
    // Recast leaves the flags at zero, and the query filter skips polygons that lack an included
    // flag.
    for (int i = 0; i < pmesh->npolys; ++i)
        if (pmesh->areas[i] == RC_WALKABLE_AREA) pmesh->flags[i] = kWalkableFlag;

    dtNavMeshCreateParams p{};
    p.verts = pmesh->verts;
    p.vertCount = pmesh->nverts;
    p.polys = pmesh->polys;
    p.polyAreas = pmesh->areas;
    p.polyFlags = pmesh->flags;
    p.polyCount = pmesh->npolys;
    p.nvp = pmesh->nvp;
    p.detailMeshes = dmesh->meshes;
    p.detailVerts = dmesh->verts;
    p.detailVertsCount = dmesh->nverts;
    p.detailTris = dmesh->tris;
    p.detailTriCount = dmesh->ntris;
    // Here Detour takes world units, unlike the cell counts given to Recast above.
    p.walkableHeight = s.agentHeight;
    p.walkableRadius = s.agentRadius;
    p.walkableClimb = s.agentMaxClimb;
    p.tileX = tx;
    p.tileY = ty;
    p.tileLayer = 0;
    // The bounds come from the polygon mesh, not from cfg: Recast has taken the border off again,
    // so adjacent tiles meet edge to edge.
    rcVcopy(p.bmin, pmesh->bmin);
    rcVcopy(p.bmax, pmesh->bmax);
    p.cs = cs;
    p.ch = ch;
    p.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    // On success the record takes over data, which is separate from the Recast objects that done
    // frees.
    if (dtCreateNavMeshData(&p, &data, &size)) {
        out.data = data;
        out.size = size;
        out.polygons = pmesh->npolys;
    }
    done();
}

}  // namespace

// Finite values are clamped and non-finite ones replaced by the default: a cellSize of 0 becomes
// 0.05, a NaN becomes the default. The lower bounds keep the divisions in buildTile away from
// zero.
void clampNavSettings(NavSettings& s) {
    const NavSettings d;
    const auto in = [](float v, float lo, float hi, float fallback) { return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback; };
    s.cellSize = in(s.cellSize, 0.05f, 2.0f, d.cellSize);
    s.cellHeight = in(s.cellHeight, 0.02f, 1.0f, d.cellHeight);
    s.agentRadius = in(s.agentRadius, 0.05f, 5.0f, d.agentRadius);
    s.agentHeight = in(s.agentHeight, 0.2f, 10.0f, d.agentHeight);
    s.agentMaxClimb = in(s.agentMaxClimb, 0.0f, 5.0f, d.agentMaxClimb);
    s.agentMaxSlope = in(s.agentMaxSlope, 0.0f, 89.0f, d.agentMaxSlope);
    s.regionMinSize = in(s.regionMinSize, 0.0f, 1000.0f, d.regionMinSize);
    s.tileSize = std::clamp(s.tileSize, 16, 512);
}

// Smallest number of bits that can index that many tiles, at most 14: 1 tile needs 0 bits, 5 need
// 3, 16384 need 14.
uint32_t Navigation::tileBitsFor(uint64_t tiles) {
    uint32_t bits = 0;
    while (bits < 14 && (uint64_t(1) << bits) < tiles) ++bits;
    return bits;
}

Navigation::Navigation(NavigationContext context) : impl(std::make_unique<Impl>()) {
    impl->context = std::move(context);
    impl->filter.setIncludeFlags(kWalkableFlag);
    impl->filter.setExcludeFlags(0);
    // Reads "name:x,y,z" from the environment to send one named agent to a point. update starts
    // the move once the entity exists.
    if (const char* move = std::getenv("ZV_NAVIGATION_MOVE")) {
        const std::string text = move;
        // Searched from the end, so the name itself may contain colons. If the three numbers can't
        // be read, the name stays empty and nothing is traced.
        const size_t colon = text.rfind(':');
        Vec3& t = impl->traceTarget;
        if (colon != std::string::npos && std::sscanf(text.c_str() + colon + 1, "%f,%f,%f", &t.x, &t.y, &t.z) == 3)
            impl->traceName = text.substr(0, colon);
    }
}

Navigation::~Navigation() = default;

bool Navigation::hasNavMesh() const { return impl->mesh && impl->query; }

// Goes through the whole static geometry at each call, so it costs as much as the first step of a
// bake.
uint64_t Navigation::inputHashOf(World& scene) const {
    return gatherStaticGeometry(scene, impl->context).finalHash();
}

void Navigation::ensureBaked(World& scene) {
    // Gathered once: the input that gives the hash is the one baked.
    const BakeInput in = gatherStaticGeometry(scene, impl->context);
    // Settings are not part of the hash, so after changing only those, call bake. A failed bake
    // leaves no mesh, and the next call here tries again.
    if (in.finalHash() != inputHash || !hasNavMesh()) bakeGathered(in);
}

bool Navigation::bake(World& scene) { return bakeGathered(gatherStaticGeometry(scene, impl->context)); }

// Replaces the mesh, query and crowd. The old ones are released first, so a false result leaves no
// navmesh rather than the previous one.
bool Navigation::bakeGathered(const BakeInput& in) {
    Impl& m = *impl;
    m.release();
    m.warnedFull = false;
    debugTriangles.clear();
    tileCount = polyCount = debugTriangleCount = inputTriangleCount = 0;
    bakeMs = 0;
    tileBits = 0;
    inputHash = in.finalHash();
    if (in.indices.empty()) {
        log(LogLevel::Warn, "Navigation : aucun objet statique (corps rigide statique, terrain) pour le navmesh");
        return false;
    }
    // Settings may have been edited in place: the builder gets them in range.
    NavSettings s = settings;
    clampNavSettings(s);

    std::vector<float> verts;
    verts.reserve(in.vertices.size() * 3);
    float bmin[3] = {1e30f, 1e30f, 1e30f}, bmax[3] = {-1e30f, -1e30f, -1e30f};
    bool finiteInput = true;
    for (const Vec3& v : in.vertices) {
        const float p[3] = {v.x, v.y, v.z};
        finiteInput = finiteInput && std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
        for (int k = 0; k < 3; ++k) {
            verts.push_back(p[k]);
            bmin[k] = std::min(bmin[k], p[k]);
            bmax[k] = std::max(bmax[k], p[k]);
        }
    }
    // An infinite or NaN coordinate would make the bounds, and so the grid size, meaningless.
    if (!finiteInput) {
        log(LogLevel::Error, "Navigation : géométrie non finie, pas de navmesh");
        return false;
    }
    const int ntris = int(in.indices.size() / 3);
    // Zero marks a triangle as not walkable; the call below raises those within the slope limit.
    // Steep ones stay in the input, since they still block the way.
    std::vector<unsigned char> areas(size_t(ntris), 0);
    {
        Ctx ctx;
        rcMarkWalkableTriangles(&ctx, s.agentMaxSlope, verts.data(), int(in.vertices.size()), in.indices.data(), ntris,
                                areas.data());
    }
    // Leaves headroom for an agent standing on the highest surface.
    bmax[1] += s.agentHeight;
    // The grid is bounded before anything is sized by it: past the tile
    // slots a navmesh can hold, the bake is refused rather than cut short.
    const double cellsX = std::floor(double(bmax[0] - bmin[0]) / s.cellSize + 0.5);
    const double cellsZ = std::floor(double(bmax[2] - bmin[2]) / s.cellSize + 0.5);
    const double tilesX = std::ceil(cellsX / s.tileSize), tilesZ = std::ceil(cellsZ / s.tileSize);
    const double tiles = std::max(tilesX, 1.0) * std::max(tilesZ, 1.0);
    if (tiles > double(kMaxTiles)) {
        log(LogLevel::Error, "Navigation : {:.0f} tuiles dépassent la limite de {} (cellSize ou tileSize trop petits)",
            tiles, kMaxTiles);
        return false;
    }
    int gw = 0, gh = 0;
    rcCalcGridSize(bmin, bmax, s.cellSize, &gw, &gh);
    // Integer division rounded up, at least one tile even for a scene with no width: (400 + 63) /
    // 64 = 7.
    const int tw = std::max((gw + s.tileSize - 1) / s.tileSize, 1);
    const int th = std::max((gh + s.tileSize - 1) / s.tileSize, 1);
    const int tileTotal = tw * th;
    tileBits = tileBitsFor(uint64_t(tileTotal));
    // Detour's 32-bit polygon reference keeps 10 bits for its salt, so tile and polygon indices
    // share 22. 100 tiles take 7 bits and leave 15, or 32768 polygons per tile; the limit of 14
    // tile bits leaves at least 256.
    const uint32_t polyBits = 22 - tileBits;

    m.mesh = dtAllocNavMesh();
    dtNavMeshParams params{};
    rcVcopy(params.orig, bmin);
    params.tileWidth = params.tileHeight = float(s.tileSize) * s.cellSize;
    params.maxTiles = 1 << tileBits;
    params.maxPolys = 1 << polyBits;
    if (!m.mesh || dtStatusFailed(m.mesh->init(&params))) {
        log(LogLevel::Error, "Navigation : init du navmesh impossible");
        m.release();
        return false;
    }

    // One slot per tile, sized up front, so workers write their own results without a lock.
    std::vector<NavTileData> built(static_cast<size_t>(tileTotal));
    const BakeShared shared{s, verts, in.indices, areas, {bmin[0], bmin[1], bmin[2]}, {bmax[0], bmax[1], bmax[2]}};
    const auto run = [&](unsigned begin, unsigned end) {
        // Tiles are numbered row by row: with 7 per row, tile 9 is column 2 of row 1.
        for (unsigned t = begin; t < end; ++t) buildTile(shared, int(t) % tw, int(t) / tw, built[t]);
    };
    if (m.context.jobs) {
        JobCounter counter;
        m.context.jobs->parallelFor(counter, unsigned(tileTotal), 1, run);
        m.context.jobs->wait(counter);
    } else {
        run(0, unsigned(tileTotal));
    }
    // Tiles are added one after another on the calling thread, because addTile links each one to
    // its neighbours inside the shared mesh.
    for (NavTileData& t : built) {
        if (!t.data) continue;
        if (dtStatusFailed(m.mesh->addTile(t.data, t.size, DT_TILE_FREE_DATA, 0, nullptr))) {
            // The mesh owns the data only once addTile succeeds; after a failure it is still ours
            // to free.
            dtFree(t.data);
            continue;
        }
        ++tileCount;
        polyCount += uint32_t(t.polygons);
    }
    if (tileCount == 0) {
        log(LogLevel::Warn, "Navigation : aucune zone praticable (pente, hauteur libre ?)");
        m.release();
        return false;
    }

    m.query = dtAllocNavMeshQuery();
    m.crowd = dtAllocCrowd();
    // Widest radius the crowd accepts, also the upper bound in agentParams: an agent radius of
    // 0.75 gives 3, and small ones give 2.
    m.maxAgentRadius = std::max(4.0f * s.agentRadius, 2.0f);
    if (!m.query || dtStatusFailed(m.query->init(m.mesh, kQueryNodes)) || !m.crowd ||
        !m.crowd->init(kMaxAgents, m.maxAgentRadius, m.mesh)) {
        log(LogLevel::Error, "Navigation : init du navmesh impossible");
        m.release();
        // The tiles were already counted above, so the totals are cleared to match the released
        // mesh.
        tileCount = polyCount = 0;
        return false;
    }
    // The new crowd is empty, so slots from an earlier one must not name an entity.
    m.agents.fill(Entity::kNone);
    dtObstacleAvoidanceParams avoid = *m.crowd->getObstacleAvoidanceParams(0);
    avoid.velBias = 0.5f;
    avoid.adaptiveDivs = 7;
    avoid.adaptiveRings = 2;
    avoid.adaptiveDepth = 3;
    m.crowd->setObstacleAvoidanceParams(0, &avoid);

    // The const reference is needed: Detour's public getTile(int) is the const overload.
    const dtNavMesh& mesh = *m.mesh;
    for (int i = 0; i < mesh.getMaxTiles(); ++i) {
        const dtMeshTile* tile = mesh.getTile(i);
        // Slots are rounded up to a power of two, so some hold no tile.
        if (!tile || !tile->header) continue;
        for (int p = 0; p < tile->header->polyCount; ++p) {
            const dtPoly& poly = tile->polys[p];
            if (poly.getType() == DT_POLYTYPE_OFFMESH_CONNECTION) continue;
            const dtPolyDetail& pd = tile->detailMeshes[p];
            for (int j = 0; j < pd.triCount; ++j) {
                const unsigned char* t = &tile->detailTris[(pd.triBase + unsigned(j)) * 4];
                for (int k = 0; k < 3; ++k) {
                    // A detail index below vertCount is one of the polygon's own vertices; higher
                    // ones are extra detail vertices. In a quad, 2 is its third corner and 5 is
                    // the second detail vertex.
                    const float* v = t[k] < poly.vertCount
                                         ? &tile->verts[poly.verts[t[k]] * 3]
                                         : &tile->detailVerts[(pd.vertBase + t[k] - poly.vertCount) * 3];
                    // Raised slightly so that the drawn mesh doesn't coincide with the ground
                    // beneath it.
                    debugTriangles.push_back({v[0], v[1] + 0.05f, v[2]});
                }
                ++debugTriangleCount;
            }
        }
    }
    inputTriangleCount = uint32_t(ntris);
    // Counted from the start of gathering, so the time covers the scene walk as well as the build.
    bakeMs = std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - in.started).count();
    log(LogLevel::Info, "Navigation : {} tuile(s), {} polygones en {:.0f} ms ({} triangles du décor)", tileCount,
        polyCount, bakeMs, inputTriangleCount);
    return true;
}

}  // namespace zv
