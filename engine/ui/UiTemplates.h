#pragma once
// The documents a new interface starts from, and the French names the
// editor shows for the node enumerations.

#include <string>

#include "ui/UiDocument.h"

namespace zv {

// "hud", "menu", "dialogue" or "inventaire" (exact); any other kind gives the
// empty template: a transparent root "racine" filling the screen.
UiDocument makeUiTemplate(const std::string& kind);
// A default node with these six fields set.
UiNode makeUiNode(UiNodeType type, const std::string& id, UiVec2 anchorMin, UiVec2 anchorMax, UiVec2 offsetMin,
                  UiVec2 offsetMax);
// A full-width button 72 pixels high in the templates' style.
UiNode makeUiButton(const std::string& id, const std::string& text, const std::string& action);

// Display names; "?" for a value beyond the enumeration.
const std::string& uiNodeTypeName(UiNodeType type);
const std::string& uiLayoutName(UiLayout layout);
const std::string& uiImageFitName(UiImageFit fit);
const std::string& uiTransitionName(UiTransition transition);

}  // namespace zv
