#pragma once
// The data of an animator's state machine: parameters, states and
// transitions. The animation system gives it behaviour.

#include <cstdint>
#include <string>
#include <vector>

namespace zv {

enum class AnimParamType : uint8_t { Number = 0, Bool = 1, Trigger = 2 };
enum class AnimConditionOp : uint8_t { Greater = 0, Less = 1, Equal = 2, NotEqual = 3, IsTrue = 4, IsFalse = 5 };

struct AnimParam {
    std::string name;
    AnimParamType type = AnimParamType::Number;
    float defaultValue = 0.0f;
    float value = 0.0f;
};

struct AnimBlendPoint {
    float t = 0.0f;  // threshold on the blend parameter
    std::string clip;
};

struct AnimState {
    std::string name = "État";
    std::string clip;
    float speed = 1.0f;
    bool loop = true;
    std::string speedParam;
    std::string blendParam;
    std::vector<AnimBlendPoint> blend;
    float pos[2] = {0.0f, 0.0f};  // editor graph position
};

struct AnimCondition {
    std::string param;
    AnimConditionOp op = AnimConditionOp::Greater;
    float value = 0.0f;
};

struct AnimTransition {
    int32_t from = -1;  // -1: any state
    int32_t to = 0;
    std::vector<AnimCondition> conditions;
    float fade = 0.2f;
    float exitTime = -1.0f;  // negative: none
};

struct AnimStateMachine {
    std::vector<AnimParam> params;
    std::vector<AnimState> states;
    std::vector<AnimTransition> transitions;  // list order is priority
    int32_t entry = 0;
    int32_t current = -1;  // -1: none
};

}  // namespace zv
