#pragma once
// prepareMesh without its levels of detail, for geometry that changes again
// soon (a terrain chunk under the brush): the simplifier costs far more than
// the rest, and its levels would be thrown away on the next change.

#include <string>

#include "render/Renderer.h"

namespace zv {

PreparedMesh prepareMesh(const MeshData& data, const std::string& name, const std::string& source,
                         bool levelsOfDetail);
// Gives a live mesh made without levels of detail those of `prepared`, a full
// preparation of the same geometry: its positions and level 0 must match the
// mesh's, else nothing changes and the result is false. The index buffer is
// replaced; the old one goes once the frames in flight are done with it.
bool completeMeshLevels(Renderer& renderer, MeshHandle mesh, const PreparedMesh& prepared);

}  // namespace zv
