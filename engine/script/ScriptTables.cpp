#include "script/ScriptTables.h"

namespace zv {

namespace {

const ScriptTable kTables[] = {
    {ScriptTableKind::Entity, kEntityFunctions},
    {ScriptTableKind::Global, kEntityGlobalFunctions},
    {ScriptTableKind::Global, kGameFunctions},
};

}  // namespace

std::span<const ScriptTable> scriptTables() { return kTables; }

}  // namespace zv
