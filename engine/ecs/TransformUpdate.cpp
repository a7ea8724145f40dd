#include "ecs/TransformUpdate.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zv::detail {

// The SIMD loads below read a pose as 44 packed bytes.
static_assert(sizeof(TransformComponent) == 44);
static_assert(offsetof(TransformComponent, position) == 0 && offsetof(TransformComponent, rotation) == 12 &&
              offsetof(TransformComponent, scale) == 28 && offsetof(TransformComponent, parent) == 40);
static_assert(sizeof(Mat4) == 64);

namespace {

#if defined(__SSE2__)
template <int A, int B, int C, int D>
inline __m128 pick(__m128 low, __m128 high) {
    // Lanes A and B of low, then lanes C and D of high.
    return _mm_shuffle_ps(low, high, _MM_SHUFFLE(D, C, B, A));
}

template <int L>
inline __m128 lane(__m128 v) {
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(L, L, L, L));
}

// Bit for bit, so a changed sign of zero or NaN payload counts as a change.
inline bool samePose(const TransformComponent& a, const TransformComponent& b) {
    const auto* pa = reinterpret_cast<const unsigned char*>(&a);
    const auto* pb = reinterpret_cast<const unsigned char*>(&b);
    const __m128i e0 = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pa)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb)));
    const __m128i e1 = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pa + 16)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + 16)));
    const __m128i e2 = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pa + 28)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + 28)));
    return _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(e0, e1), e2)) == 0xFFFF;
}
#else
inline bool samePose(const TransformComponent& a, const TransformComponent& b) {
    return std::memcmp(&a, &b, sizeof(TransformComponent)) == 0;
}
#endif

}  // namespace

#if defined(__SSE2__)
void composeWorld(const TransformComponent& t, const Mat4* parentWorld, Mat4& out) {
    const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    const __m128 one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f);
    const __m128 unitW = _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f);

    // The parent first: out may be the parent's own matrix on a looped chain.
    __m128 a0, a1, a2, a3;
    if (parentWorld) {
        a0 = _mm_loadu_ps(parentWorld->m);
        a1 = _mm_loadu_ps(parentWorld->m + 4);
        a2 = _mm_loadu_ps(parentWorld->m + 8);
        a3 = _mm_loadu_ps(parentWorld->m + 12);
    }

    // Rotation terms of Mat4::fromQuat, lane by lane in its order of operations.
    const __m128 q = _mm_loadu_ps(&t.rotation.x);
    const __m128 sq = _mm_mul_ps(q, q);                      // xx yy zz
    const __m128 cross = _mm_mul_ps(q, pick<1, 2, 0, 3>(q, q));  // xy yz zx
    const __m128 wq = _mm_mul_ps(lane<3>(q), q);             // wx wy wz
    const __m128 wr = pick<2, 0, 1, 3>(wq, wq);              // wz wx wy
    const __m128 plus = _mm_mul_ps(two, _mm_add_ps(cross, wr));
    const __m128 minus = _mm_mul_ps(two, _mm_sub_ps(cross, wr));
    const __m128 diag =
        _mm_sub_ps(one, _mm_mul_ps(two, _mm_add_ps(pick<1, 0, 0, 3>(sq, sq), pick<2, 2, 1, 3>(sq, sq))));

    // Each term times the scale of the column it lands in. The fourth lane
    // of the scale load is the parent id: cleared, as its bits may spell a
    // denormal.
    const __m128 s = _mm_and_ps(_mm_loadu_ps(&t.scale.x), xyz);
    const __m128 d = _mm_mul_ps(diag, s);
    const __m128 p = _mm_mul_ps(plus, s);
    const __m128 m = _mm_mul_ps(minus, pick<1, 2, 0, 3>(s, s));
    const __m128 c0 = _mm_and_ps(pick<0, 2, 2, 3>(pick<0, 0, 0, 0>(d, p), m), xyz);
    const __m128 c1 = _mm_and_ps(pick<0, 2, 1, 3>(pick<0, 0, 1, 1>(m, d), p), xyz);
    const __m128 c2 = _mm_and_ps(pick<0, 2, 2, 3>(pick<2, 2, 1, 1>(p, m), d), xyz);
    const __m128 c3 = _mm_or_ps(_mm_and_ps(_mm_loadu_ps(&t.position.x), xyz), unitW);

    if (!parentWorld) {
        _mm_storeu_ps(out.m, c0);
        _mm_storeu_ps(out.m + 4, c1);
        _mm_storeu_ps(out.m + 8, c2);
        _mm_storeu_ps(out.m + 12, c3);
        return;
    }
    // The affine product: ((a0 b0 + a1 b1) + a2 b2) + a3 w per column, w the
    // local matrix's last row (0 for the first three columns, 1 for the last).
    const __m128 a3w0 = _mm_mul_ps(a3, _mm_setzero_ps());
    auto column = [&](__m128 b, __m128 a3w) {
        return _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(a0, lane<0>(b)), _mm_mul_ps(a1, lane<1>(b))), _mm_mul_ps(a2, lane<2>(b))),
            a3w);
    };
    _mm_storeu_ps(out.m, _mm_and_ps(column(c0, a3w0), xyz));
    _mm_storeu_ps(out.m + 4, _mm_and_ps(column(c1, a3w0), xyz));
    _mm_storeu_ps(out.m + 8, _mm_and_ps(column(c2, a3w0), xyz));
    _mm_storeu_ps(out.m + 12, _mm_or_ps(_mm_and_ps(column(c3, a3), xyz), unitW));
}
#else
void composeWorld(const TransformComponent& t, const Mat4* parentWorld, Mat4& out) {
    const Mat4 local = Mat4::fromTrs(t.position, t.rotation, t.scale);
    if (!parentWorld) {
        out = local;
        return;
    }
    const Mat4& a = *parentWorld;
    Mat4 r;
    for (int c = 0; c < 4; ++c) {
        const float b0 = local.m[c * 4], b1 = local.m[c * 4 + 1], b2 = local.m[c * 4 + 2];
        const float w = c == 3 ? 1.0f : 0.0f;
        for (int i = 0; i < 3; ++i) r.m[c * 4 + i] = a.m[i] * b0 + a.m[4 + i] * b1 + a.m[8 + i] * b2 + a.m[12 + i] * w;
        r.m[c * 4 + 3] = w;
    }
    out = r;
}
#endif

TransformUpdate::Outcome TransformUpdate::update(Pool<TransformComponent>& transforms,
                                                 Pool<WorldTransformComponent>& worlds, uint64_t epoch,
                                                 const std::vector<Entity>& linked) {
    m_stoppedAt = 0;
    const bool moved = transforms.layoutVersion != m_transformsLayout || worlds.layoutVersion != m_worldsLayout;
    if (m_valid && !moved) {
        const bool held = m_slots.empty() ? pass<true>(transforms, worlds, epoch) : pass<false>(transforms, worlds, epoch);
        if (held) return Outcome::Updated;
    }
    m_valid = rebuild(transforms, worlds, epoch, linked);
    if (!m_valid) return Outcome::Loop;
    m_transformsLayout = transforms.layoutVersion;
    m_worldsLayout = worlds.layoutVersion;
    return Outcome::Rebuilt;
}

// Replays the general walk: entities in transform-pool order, each after its
// uncomputed parents, a chain cut kMaxParentDepth links above the entity it
// started from. A parent counts only with both transforms under exactly its
// id. Each node is composed as it is planned unless the previous plan shows
// that its matrix already stands for its pose and parent.
bool TransformUpdate::rebuild(const Pool<TransformComponent>& transforms, Pool<WorldTransformComponent>& worlds,
                              uint64_t epoch, const std::vector<Entity>& linked) {
    constexpr uint32_t kOnChain = 0xFFFFFFFF, kNew = 0xFFFFFFFF;
    const bool carry = m_valid;
    const uint32_t stoppedAt = m_stoppedAt;
    std::swap(m_nodes, m_previous);
    std::swap(m_dirty, m_previousDirty);
    const uint32_t previousBuild = m_build++;
    const size_t count = transforms.dense.size();
    if (m_planned.size() < transforms.sparse.size()) m_planned.resize(transforms.sparse.size());
    m_nodes.clear();
    m_dirty.clear();
    m_slots.clear();
    m_relink.clear();
    m_nodes.reserve(count);
    m_dirty.reserve(count);
    m_slots.reserve(count);
    const TransformComponent* poses = transforms.components.data();
    WorldTransformComponent* out = worlds.components.data();
    Planned* planned = m_planned.data();
    const uint32_t build = m_build;
    bool inOrder = true;
    for (uint32_t i = 0; i < count; ++i) {
        const Entity first = transforms.dense[i];
        if (planned[first.index()].build == build) continue;  // planned above an entity before it
        const uint32_t w = worlds.find(first);
        if (w == Pool<WorldTransformComponent>::kEmpty) continue;
        m_chain.clear();
        Link at{i, w, first, kNew};
        uint32_t up = kNoParent;
        for (uint32_t depth = 0;; ++depth) {
            Planned& was = planned[at.entity.index()];
            if (carry && was.entity == at.entity && was.build == previousBuild) at.previous = was.node;
            was = {at.entity, kOnChain, build};
            m_chain.push_back(at);
            const Entity parent = poses[at.transform].parent;
            if (parent == Entity::kNone || depth >= kMaxParentDepth) break;
            const uint32_t pt = transforms.find(parent), pw = worlds.find(parent);
            if (pt == Pool<TransformComponent>::kEmpty || pw == Pool<WorldTransformComponent>::kEmpty) break;
            const Planned& above = planned[parent.index()];
            if (above.build == build) {
                if (above.node == kOnChain) return false;
                up = above.node;
                break;
            }
            at = {pt, pw, parent, kNew};
        }
        for (size_t k = m_chain.size(); k-- > 0;) {
            const Link& l = m_chain[k];
            const uint32_t node = uint32_t(m_nodes.size());
            const TransformComponent& pose = poses[l.transform];
            // A new or reset record or entity, a changed pose or parent, a
            // parent gained or lost, or a matrix written by the pass that
            // stopped: compose.
            bool compose = (up != kNoParent && m_dirty[up]) || l.previous == kNew;
            if (!compose) {
                const Node& old = m_previous[l.previous];
                compose = !samePose(old.seen, pose) || (old.up == kNoParent) != (up == kNoParent) ||
                          (l.previous < stoppedAt && m_previousDirty[l.previous]);
            }
            if (linked[l.entity.index()] != pose.parent) [[unlikely]]
                m_relink.push_back(l.entity);
            planned[l.entity.index()].node = node;
            inOrder = inOrder && l.transform == node && l.world == node;
            m_nodes.push_back({pose, up});
            m_dirty.push_back(compose);
            m_slots.push_back({l.transform, l.world});
            if (compose) {
                WorldTransformComponent& world = out[l.world];
                composeWorld(pose, up == kNoParent ? nullptr : &out[m_slots[up].world].world, world.world);
                world.epoch = epoch;
            }
            up = node;
        }
    }
    if (inOrder) m_slots.clear();
    return true;
}

void TransformUpdate::worldReset(Entity e) {
    if (e.index() < m_planned.size() && m_planned[e.index()].entity == e) m_planned[e.index()].entity = Entity::kNone;
}

// One pass in plan order (kInOrder: node k is dense position k of both
// pools). A node is composed when its pose differs from the copy or its
// parent was composed. False at the first changed parent link, the plan
// being out of date; m_stoppedAt then tells how far it went.
template <bool kInOrder>
bool TransformUpdate::pass(const Pool<TransformComponent>& transforms, Pool<WorldTransformComponent>& worlds,
                           uint64_t epoch) {
    const TransformComponent* poses = transforms.components.data();
    WorldTransformComponent* out = worlds.components.data();
    Node* nodes = m_nodes.data();
    uint8_t* dirty = m_dirty.data();
    const Slot* slots = m_slots.data();
    const size_t count = m_nodes.size();
    for (size_t k = 0; k < count; ++k) {
        Node& node = nodes[k];
        const TransformComponent& pose = poses[kInOrder ? k : slots[k].transform];
        const uint32_t up = node.up;
        const bool changed = !samePose(pose, node.seen);
        if (changed && pose.parent != node.seen.parent) [[unlikely]] {
            m_stoppedAt = uint32_t(k);
            return false;
        }
        const bool compose = changed || (up != kNoParent && dirty[up]);
        dirty[k] = compose;
        if (!compose) continue;
        if (changed) node.seen = pose;
        WorldTransformComponent& world = out[kInOrder ? k : slots[k].world];
        composeWorld(pose, up == kNoParent ? nullptr : &out[kInOrder ? up : slots[up].world].world, world.world);
        world.epoch = epoch;
    }
    return true;
}

}  // namespace zv::detail
