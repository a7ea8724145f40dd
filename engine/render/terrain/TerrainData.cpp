/*
 * Holds the editing and query side of a square terrain: heights and four paint weights per point,
 * stored row by row with z as the row and x as the column. Local coordinates start at a corner and
 * run to size, and the world functions reach them by subtracting the entity's translation alone.
 * hasHeights guards the grid reads, brushes and queries, since the arrays may be absent or of the
 * wrong size. Edits change the arrays and raise dirty flags; no mesh or texture is rebuilt here.
 */
#include "render/terrain/TerrainData.h"

#include <algorithm>
#include <cmath>

#include "ecs/World.h"

namespace zv {

namespace {

// Grid coordinate of a local distance, clamped to [0, last]; NaN gives 0.
float gridCoord(float v, float cell, int last) {
    const float g = v / cell;
    if (!(g > 0.0f)) return 0.0f;
    return std::min(g, static_cast<float>(last));
}

// A floored or ceiled grid index clamped to [0, last] before the conversion,
// so huge or NaN brush positions never overflow an int.
int clampIndex(float v, int last) {
    if (!(v > 0.0f)) return 0;
    if (v >= static_cast<float>(last)) return last;
    return static_cast<int>(v);
}

}  // namespace

// Without a default case, a compiler that checks enum switches can point out a tool lacking a
// label. Values outside the enum give "?".
const char* terrainToolName(TerrainTool tool) {
    switch (tool) {
        case TerrainTool::Raise: return "Monter";
        case TerrainTool::Lower: return "Creuser";
        case TerrainTool::Smooth: return "Adoucir";
        case TerrainTool::Flatten: return "Aplanir";
        case TerrainTool::Paint: return "Peindre";
        case TerrainTool::PlaceObjects: return "Placer des objets";
    }
    return "?";
}

// Points enclose one cell fewer than their number: 65 points over a size of 128 give cells of 2.
// The lower bound avoids a division by zero.
float terrainCellSize(const TerrainComponent& terrain) {
    return terrain.size / static_cast<float>(std::max(terrain.resolution - 1, 1));
}

// Smallest power of two from 64 to 1024 that covers the request: 100 gives 128, 5000 gives 1024.
// Comparing as signed 64-bit makes a negative request give 64 instead of wrapping to a huge
// number.
uint32_t flatTerrainResolution(int32_t resolution) {
    uint32_t n = 64;
    while (n < 1024 && static_cast<int64_t>(n) < resolution) n *= 2;
    return n;
}

namespace {

// Where the new point k of n falls on the old grid of a points: the cell's
// first corner (at most a - 2, so the last point takes its cell's far corner)
// and the fraction across it.
struct ResampleSpot {
    uint32_t cell;
    float t;
};
ResampleSpot resampleSpot(uint32_t k, uint32_t a, uint32_t n) {
    // Maps first point to first and last to last. From 3 points to 5, k = 3 gives u = 1.5, so cell
    // 1 and fraction 0.5; k = 4 gives u = 2, held to cell 1 with fraction 1.
    const double u = n > 1 ? static_cast<double>(k) * (a - 1) / (n - 1) : 0.0;
    // Needs a >= 2, or the unsigned a - 2 wraps; both resampling functions return early for
    // smaller grids.
    const uint32_t cell = std::min(static_cast<uint32_t>(u), a - 2);
    return {cell, static_cast<float>(u - cell)};
}

// a·(1 − t) + b·t: exactly a at t = 0 and b at t = 1.
float mix(float a, float b, float t) { return a * (1.0f - t) + b * t; }

// Visits each new point with the old grid's four corner indices and fractions.
template <typename Fn>
void forEachResampled(uint32_t a, uint32_t n, Fn&& fn) {
    // The grid is square, so one table serves rows and columns.
    std::vector<ResampleSpot> spots(n);
    for (uint32_t k = 0; k < n; ++k) spots[k] = resampleSpot(k, a, n);
    for (uint32_t i = 0; i < n; ++i) {
        const ResampleSpot row = spots[i];
        for (uint32_t j = 0; j < n; ++j) {
            const ResampleSpot col = spots[j];
            const size_t c00 = static_cast<size_t>(row.cell) * a + col.cell;
            fn(static_cast<size_t>(i) * n + j, c00, c00 + 1, c00 + a, c00 + a + 1, col.t, row.t);
        }
    }
}

}  // namespace

// Bilinear resampling from a points per side to n. A source of the wrong size yields a flat grid
// at height 0 rather than an error.
std::vector<float> resampleHeights(const std::vector<float>& heights, uint32_t a, uint32_t n) {
    std::vector<float> out(static_cast<size_t>(n) * n, 0.0f);
    if (a < 2 || heights.size() != static_cast<size_t>(a) * a) return out;
    forEachResampled(a, n, [&](size_t o, size_t c00, size_t c01, size_t c10, size_t c11, float tx, float tz) {
        out[o] = mix(mix(heights[c00], heights[c01], tx), mix(heights[c10], heights[c11], tx), tz);
    });
    return out;
}

std::vector<uint8_t> resampleSplatWeights(const std::vector<uint8_t>& weights, uint32_t a, uint32_t n) {
    std::vector<uint8_t> out(static_cast<size_t>(n) * n * 4, 0);
    if (a < 2 || weights.size() != static_cast<size_t>(a) * a * 4) {
        // The fallback gives full weight to the first layer, the same state resetFlat creates.
        for (size_t p = 0; p < out.size(); p += 4) out[p] = 255;
        return out;
    }
    forEachResampled(a, n, [&](size_t o, size_t c00, size_t c01, size_t c10, size_t c11, float tx, float tz) {
        for (size_t k = 0; k < 4; ++k) {
            const auto w = [&](size_t c) { return static_cast<float>(weights[c * 4 + k]); };
            const float v = mix(mix(w(c00), w(c01), tx), mix(w(c10), w(c11), tx), tz);
            // Adding a half rounds to the nearest integer. Each weight is rounded on its own, so
            // the four may add up to slightly more or less than 255.
            out[o * 4 + k] = static_cast<uint8_t>(std::min(v + 0.5f, 255.0f));
        }
    });
    return out;
}

bool TerrainComponent::hasHeights() const {
    // One point per side has no cell: every grid operation needs two.
    return loaded && resolution >= 2 &&
           heights.size() == static_cast<size_t>(resolution) * static_cast<size_t>(resolution);
}

// Height in local units at a local position; positions outside the grid take the height of the
// nearest edge.
float TerrainComponent::heightAt(float x, float z) const {
    if (!hasHeights()) return 0.0f;
    const int n = resolution;
    const float cell = terrainCellSize(*this);
    const float gx = gridCoord(x, cell, n - 1);
    const float gz = gridCoord(z, cell, n - 1);
    // On the far edge the index stays on the last cell and the fraction becomes 1, so the + 1
    // neighbours remain inside the array.
    const int i = std::min(static_cast<int>(gx), n - 2);
    const int j = std::min(static_cast<int>(gz), n - 2);
    const float fx = gx - static_cast<float>(i), fz = gz - static_cast<float>(j);
    const size_t row = static_cast<size_t>(j) * static_cast<size_t>(n);
    // First digit is the step in x, second the step in z. With h00 = 0, h10 = 4, h11 = 6, fx =
    // 0.75 and fz = 0.25, the result is 0 + 3 + 0.5 = 3.5.
    const float h00 = heights[row + static_cast<size_t>(i)];
    const float h10 = heights[row + static_cast<size_t>(i) + 1];
    const float h01 = heights[row + static_cast<size_t>(n) + static_cast<size_t>(i)];
    const float h11 = heights[row + static_cast<size_t>(n) + static_cast<size_t>(i) + 1];
    // The cell's two triangles meet on the (i, j)-(i+1, j+1) diagonal, as in the chunk meshes.
    if (fx >= fz) return h00 + (h10 - h00) * fx + (h11 - h10) * fz;
    return h00 + (h01 - h00) * fz + (h11 - h01) * fx;
}

// Applies one time step of a brush stroke centred on the local position p. Sculpting edits heights
// and flags chunks; painting edits the weights only.
void TerrainComponent::applyBrush(const Vec3& p, const TerrainBrush& brush, float dt) {
    if (!hasHeights() || !(brush.radius > 0.0f) || brush.tool == TerrainTool::PlaceObjects) return;
    if (!std::isfinite(p.x) || !std::isfinite(p.z) || !std::isfinite(brush.radius)) return;
    const int n = resolution;
    const size_t un = static_cast<size_t>(n);
    const bool paint = brush.tool == TerrainTool::Paint;
    // Painting indexes four bytes per point, so weights that do not match the grid end the stroke.
    if (paint && splat.size() != un * un * 4) return;
    const float cell = terrainCellSize(*this);
    const float r = brush.radius;
    // The square of points around the brush. Beside the terrain it shrinks to an edge row or
    // column, where the distance test below drops points out of reach.
    const int i0 = clampIndex(std::floor((p.x - r) / cell), n - 1), i1 = clampIndex(std::ceil((p.x + r) / cell), n - 1);
    const int j0 = clampIndex(std::floor((p.z - r) / cell), n - 1), j1 = clampIndex(std::ceil((p.z + r) / cell), n - 1);
    if (i1 < i0 || j1 < j0) return;
    const float a = dt * brush.strength;

    std::vector<float> copy;
    // Smoothing reads this snapshot; averaging in place would feed already smoothed neighbours
    // into later points and make the result depend on scan order.
    if (brush.tool == TerrainTool::Smooth) copy = heights;
    // Keeps the index inside the four weights.
    const uint32_t layer = std::min<uint32_t>(brush.layer, 3);

    for (int j = j0; j <= j1; ++j) {
        for (int i = i0; i <= i1; ++i) {
            const float dx = static_cast<float>(i) * cell - p.x, dz = static_cast<float>(j) * cell - p.z;
            const float d = std::sqrt(dx * dx + dz * dz);
            if (d / r >= 1.0f) continue;
            // Cosine falloff: 1 at the centre, 0.5 at half the radius and 0 at the rim, so strokes
            // leave no step.
            const float w = 0.5f + 0.5f * std::cos(kPi * d / r);
            const size_t idx = static_cast<size_t>(j) * un + static_cast<size_t>(i);
            float& h = heights[idx];
            switch (brush.tool) {
                // Scaled by the radius, so wide brushes lift faster: w = 1, a = 0.1 and r = 10 add
                // 0.5.
                case TerrainTool::Raise: h += w * a * r * 0.5f; break;
                case TerrainTool::Lower: h -= w * a * r * 0.5f; break;
                case TerrainTool::Smooth: {
                    float sum = 0.0f;
                    int count = 0;
                    for (int y = std::max(j - 1, 0); y <= std::min(j + 1, n - 1); ++y)
                        for (int x = std::max(i - 1, 0); x <= std::min(i + 1, n - 1); ++x) {
                            sum += copy[static_cast<size_t>(y) * un + static_cast<size_t>(x)];
                            // Counted rather than assumed to be nine, as a corner point has only
                            // four samples and an edge point six.
                            ++count;
                        }
                    const float m = sum / static_cast<float>(count);
                    // The cap at 1 stops a long frame from overshooting the average.
                    h += (m - h) * std::min(a * 6.0f * w, 1.0f);
                    break;
                }
                // brush.height is compared with stored heights, so it is a local height, without
                // the entity's translation.
                case TerrainTool::Flatten: h += (brush.height - h) * std::min(a * 4.0f * w, 1.0f); break;
                case TerrainTool::Paint: {
                    const float t = std::min(a * 3.0f * w, 1.0f);
                    uint8_t* s = &splat[idx * 4];
                    float v[4];
                    // Shrinks the old weights by 1 - t and gives t to the chosen layer, so the
                    // total stays near 1. From 255, 0, 0, 0 with t = 0.5 on layer 1, the first two
                    // weights both become 128.
                    for (int k = 0; k < 4; ++k) v[k] = static_cast<float>(s[k]) / 255.0f * (1.0f - t);
                    v[layer] += t;
                    const float sum = std::max(v[0] + v[1] + v[2] + v[3], 0.0001f);
                    for (int k = 0; k < 4; ++k) {
                        const float q = std::clamp(v[k] / sum * 255.0f + 0.5f, 0.0f, 255.0f);
                        // q == q is false only for NaN, whose conversion to an integer would be
                        // undefined.
                        s[k] = static_cast<uint8_t>(q == q ? q : 0.0f);
                    }
                    break;
                }
                case TerrainTool::PlaceObjects: break;
            }
        }
    }
    if (paint) {
        splatDirty = true;
        modified = true;
    } else {
        markDirty(static_cast<float>(i0) * cell, static_cast<float>(j0) * cell, static_cast<float>(i1) * cell,
                  static_cast<float>(j1) * cell);
    }
}

// Flags the chunks touched by a local rectangle, and the terrain as modified.
void TerrainComponent::markDirty(float minX, float minZ, float maxX, float maxZ) {
    if (!hasHeights()) return;
    const int c = static_cast<int>(terrainChunksPerSide(static_cast<uint32_t>(resolution)));
    const size_t uc = static_cast<size_t>(c);
    // A flag array of the wrong size says nothing about the present grid, so it restarts with each
    // chunk dirty.
    if (chunkDirty.size() != uc * uc) chunkDirty.assign(uc * uc, 1);
    const float cell = terrainCellSize(*this);
    const float chunk = cell * static_cast<float>(kTerrainChunkCells);
    // Widened by one cell because neighbouring chunks share their border points. If chunks were 32
    // units wide with cells of 1, a change at x = 32 would span 31 to 33 and flag chunks 0 and 1.
    const int cx0 = clampIndex(std::floor((minX - cell) / chunk), c - 1);
    const int cx1 = clampIndex(std::floor((maxX + cell) / chunk), c - 1);
    const int cz0 = clampIndex(std::floor((minZ - cell) / chunk), c - 1);
    const int cz1 = clampIndex(std::floor((maxZ + cell) / chunk), c - 1);
    for (int cz = cz0; cz <= cz1; ++cz)
        for (int cx = cx0; cx <= cx1; ++cx) chunkDirty[static_cast<size_t>(cz) * uc + static_cast<size_t>(cx)] = 1;
    modified = true;
}

// Replaces the content with flat ground on the first layer. The resolution is changed first, as
// both arrays take their size from it, and loaded is set so that hasHeights accepts the result.
void TerrainComponent::resetFlat() {
    const uint32_t n = flatTerrainResolution(resolution);
    resolution = static_cast<int32_t>(n);
    const size_t points = static_cast<size_t>(n) * n;
    heights.assign(points, 0.0f);
    splat.assign(points * 4, 0);
    for (size_t i = 0; i < points; ++i) splat[i * 4] = 255;
    loaded = true;
    modified = true;
    rebuildAll = true;
    splatDirty = true;
    materialDirty = true;
}

// World height of the first terrain in the walk whose footprint contains the point, edges
// included. Without one it returns false and leaves height untouched.
bool terrainHeightAt(World& world, float x, float z, float& height) {
    bool found = false;
    world.each<TerrainComponent>([&](Entity e, TerrainComponent& t) {
        // The walk goes on after a match, so later terrains must be skipped here or they would
        // overwrite it.
        if (found || !t.hasHeights()) return;
        const Vec3 tr = world.worldMatrix(e).translation();
        const float lx = x - tr.x, lz = z - tr.z;
        if (lx < 0.0f || lz < 0.0f || lx > t.size || lz > t.size) return;
        height = t.heightAt(lx, lz) + tr.y;
        found = true;
    });
    return found;
}

// Steps along the ray until it passes from above a surface to below it, then narrows the crossing
// down. A ray that starts below ground has to come out before it can hit. The outputs are written
// only on a hit.
bool raycastTerrains(World& world, const Vec3& origin, Vec3 direction, float maxDistance, Vec3& hitPoint,
                     Entity& hitEntity) {
    // With a unit direction, d and maxDistance are world distances.
    direction = normalize(direction);
    float best = maxDistance;
    bool found = false;
    world.each<TerrainComponent>([&](Entity e, TerrainComponent& t) {
        if (!t.hasHeights()) return;
        // Half a cell per step, so that few ridges are skipped; the floor limits the number of
        // steps on very fine grids.
        const float step = std::max(terrainCellSize(t) * 0.5f, 0.05f);
        const Vec3 tr = world.worldMatrix(e).translation();
        auto above = [&](float d) {
            const Vec3 q = origin + direction * d - tr;
            // Outside the footprint counts as above, so a ray entering through the side below the
            // surface hits at the border.
            if (q.x < 0.0f || q.z < 0.0f || q.x > t.size || q.z > t.size) return true;
            return q.y > t.heightAt(q.x, q.z);
        };
        // Each terrain is searched only as far as the nearest hit so far, so a later hit replaces
        // it only if it is no farther.
        const float limit = best;
        bool prev = above(0.0f);
        for (float d = step; d <= limit;) {
            const bool cur = above(d);
            if (prev && !cur) {
                // lo stays above the surface and hi on or below it. Sixteen halvings shrink a step
                // of 0.5 to under 0.00001.
                float lo = d - step, hi = d;
                for (int k = 0; k < 16; ++k) {
                    const float mid = (lo + hi) * 0.5f;
                    if (above(mid)) lo = mid;
                    else hi = mid;
                }
                best = hi;
                hitPoint = origin + direction * hi;
                hitEntity = e;
                found = true;
                return;
            }
            prev = cur;
            const float next = d + step;
            if (next <= d) break;  // far beyond float precision: the scan would never end
            d = next;
        }
    });
    return found;
}

// Appends the surface as world-space triangles, taking one grid point in every step. Existing
// vertices and indices are kept, so several terrains can share the buffers.
void appendTerrainNavGeometry(World& world, Entity entity, const TerrainComponent& terrain, unsigned step,
                              std::vector<Vec3>& vertices, std::vector<int32_t>& indices) {
    if (!terrain.hasHeights()) return;
    // A step of 0 would divide by zero below, so it counts as 1.
    const uint32_t s = step >= 2 ? step : 1;
    const uint32_t n = static_cast<uint32_t>(terrain.resolution);
    const uint32_t cells = n - 1;
    // With 64 cells and a step of 3 this gives 23 samples: the last would fall on point 66 and is
    // clamped to 64, which leaves a narrower final strip.
    const uint32_t samples = (cells + s - 1) / s + 1;  // rounded up: the far row and column are included
    const size_t base = vertices.size();
    const float cell = terrainCellSize(terrain);
    const Vec3 tr = world.worldMatrix(entity).translation();
    vertices.reserve(base + static_cast<size_t>(samples) * samples);
    for (uint32_t j = 0; j < samples; ++j) {
        const uint32_t gj = std::min(s * j, n - 1);
        for (uint32_t i = 0; i < samples; ++i) {
            const uint32_t gi = std::min(s * i, n - 1);
            const float h = terrain.heights[static_cast<size_t>(gj) * n + gi];
            vertices.push_back({static_cast<float>(gi) * cell + tr.x, tr.y + h, static_cast<float>(gj) * cell + tr.z});
        }
    }
    const auto v = [&](uint32_t i, uint32_t j) {
        // Offset by the vertices already present; the total must fit in an int32_t.
        return static_cast<int32_t>(base + static_cast<size_t>(j) * samples + i);
    };
    indices.reserve(indices.size() + static_cast<size_t>(samples - 1) * (samples - 1) * 6);
    for (uint32_t j = 1; j < samples; ++j)
        for (uint32_t i = 1; i < samples; ++i) {
            // Both triangles are wound so that their normals point up, and they share the diagonal
            // used by heightAt, so at step 1 the two surfaces agree.
            indices.insert(indices.end(), {v(i - 1, j - 1), v(i, j), v(i, j - 1)});
            indices.insert(indices.end(), {v(i - 1, j - 1), v(i - 1, j), v(i, j)});
        }
}

}  // namespace zv
