#pragma once
// Every component type stored in a World.

#include "ecs/AnimationComponents.h"
#include "ecs/AudioComponents.h"
#include "ecs/CoreComponents.h"
#include "ecs/GameplayComponents.h"
#include "ecs/NetworkComponent.h"
#include "ecs/PhysicsComponents.h"
#include "ecs/RenderComponents.h"
#include "ecs/TerrainComponent.h"
#include "ecs/UiComponents.h"
