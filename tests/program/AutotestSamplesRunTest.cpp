// The self-test on missing and damaged sample models, and one whole run in
// editor mode from the first call to the summary.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Files.h"
#include "program/AutotestGameLines.h"
#include "program/AutotestRun.h"
#include "support/TestData.h"

namespace {

using namespace zv::testing;

uint32_t le32(const std::string& bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 | uint32_t(uint8_t(bytes[at + 2])) << 16 |
           uint32_t(uint8_t(bytes[at + 3])) << 24;
}

void putLe32(std::string& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

// A binary glTF with its JSON chunk changed by `edit`, the binary chunk kept.
std::string editedGlb(const std::string& glb, const std::function<void(nlohmann::json&)>& edit) {
    if (glb.size() < 20 || glb.compare(0, 4, "glTF") != 0) return {};
    const uint32_t jsonLength = le32(glb, 12);
    nlohmann::json document = nlohmann::json::parse(glb.substr(20, jsonLength));
    edit(document);
    std::string text = document.dump();
    while (text.size() % 4 != 0) text += ' ';
    std::string out = glb.substr(0, 20) + text + glb.substr(20 + jsonLength);
    putLe32(out, 8, uint32_t(out.size()));
    putLe32(out, 12, uint32_t(text.size()));
    return out;
}

class AutotestSamplesRun : public AutotestRun {
protected:
    void SetUp() override {
        ZV_NEED_TESTDATA();
        AutotestRun::SetUp();
    }
};

// One model missing or damaged at a time: its check fails, the lines that need
// it are not logged, the others still pass, and the run exits with 1.
TEST_F(AutotestSamplesRun, AMissingOrDamagedModelFailsItsCheckAlone) {
    const std::string fox = "AUTOTEST ÉCHEC  glTF : renard animé ";
    const std::string helmet = "AUTOTEST ÉCHEC  glTF : casque (textures PBR) ";
    const std::string man = "AUTOTEST ÉCHEC  glTF : CesiumMan ";
    auto cut = [&](const char* model) {
        const std::string bytes = zv::readFileToString(m_assets / model);
        ASSERT_TRUE(zv::writeTextFile(m_assets / model, bytes.substr(0, bytes.size() / 2)));
    };
    struct Case {
        const char* model;
        std::function<void()> damage;
        uint32_t frames;  // right after the checks the case reads
        std::string failing;
        std::vector<std::string> absent;  // names that need the model
    };
    const Case cases[] = {
        {"Fox.glb", [&] { fs::remove(m_assets / "Fox.glb"); }, 46, fox,
         {"animation : les os bougent", "rendu : maillages animés"}},
        {"DamagedHelmet.glb", [&] { fs::remove(m_assets / "DamagedHelmet.glb"); }, 46, helmet,
         {"sélection à la souris"}},
        {"CesiumMan.glb", [&] { fs::remove(m_assets / "CesiumMan.glb"); }, 16, man, {}},
        {"Fox.glb", [&] { cut("Fox.glb"); }, 46, fox, {"animation : les os bougent", "rendu : maillages animés"}},
        {"DamagedHelmet.glb", [&] { cut("DamagedHelmet.glb"); }, 16, helmet, {}},
        {"CesiumMan.glb", [&] { cut("CesiumMan.glb"); }, 16, man, {}},
        // It loads, bones and all, but three animations are asked for.
        {"Fox.glb",
         [&] {
             const std::string two = editedGlb(zv::readFileToString(m_assets / "Fox.glb"), [](nlohmann::json& d) {
                 ASSERT_EQ(d["animations"].size(), 3u);
                 d["animations"].erase(d["animations"].size() - 1);
             });
             ASSERT_FALSE(two.empty());
             ASSERT_TRUE(zv::writeTextFile(m_assets / "Fox.glb", two));
         },
         16, "AUTOTEST ÉCHEC  glTF : renard animé 2 animations, 24 os", {}},
    };
    const std::string pristine[] = {"Fox.glb", "DamagedHelmet.glb", "CesiumMan.glb"};
    std::map<std::string, std::string> originals;
    for (const std::string& name : pristine) originals[name] = zv::readFileToString(m_assets / name);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model + (": " + c.failing));
        changedModel(c.model);
        c.damage();
        const RunResult r = autotest(c.frames, {"--editor"});
        const std::vector<std::string> got = autotestLines(r.log);
        EXPECT_TRUE(hasLine(got, c.failing)) << r.log;
        for (const std::string& name : c.absent) EXPECT_FALSE(contains(r.log, name)) << name;
        size_t failures = 0;
        for (const std::string& l : got) failures += l.starts_with("AUTOTEST ÉCHEC  ");
        EXPECT_EQ(failures, 1u) << "only the damaged model's check fails";
        EXPECT_EQ(r.exitCode, 1);
        ASSERT_TRUE(zv::writeTextFile(m_assets / c.model, originals[c.model]));
    }
}

// The whole run in editor mode: the summary once and last, its counts those of
// the lines before it, the exit code from them. With a limit of 901 frames the
// last frame's line follows the summary only when the summary came in the 901st
// call: an earlier one ends the loop before it, a later one never comes.
TEST_F(AutotestSamplesRun, AWholeEditorRunSummarisesItsLines) {
    const RunResult r = autotest(901, {"--editor"});
    const std::vector<std::string> got = autotestLines(r.log);
    ASSERT_FALSE(got.empty()) << r.log;
    EXPECT_EQ(countOf(r.log, "AUTOTEST terminé"), 1u) << r.log;
    const size_t summaryAt = r.log.find("AUTOTEST terminé"), lastFrameAt = r.log.find("Image 901 : ");
    EXPECT_NE(lastFrameAt, std::string::npos);
    EXPECT_LT(summaryAt, lastFrameAt);
    int passed = -1, failed = -1, skipped = -1;
    ASSERT_EQ(std::sscanf(got.back().c_str(), "AUTOTEST terminé : %d réussis, %d échecs, %d ignorés", &passed, &failed,
                          &skipped),
              3)
        << got.back();
    int ok = 0, ko = 0, skip = 0;
    for (size_t i = 0; i + 1 < got.size(); ++i) {
        ok += got[i].starts_with("AUTOTEST OK     ");
        ko += got[i].starts_with("AUTOTEST ÉCHEC  ");
        skip += got[i].starts_with("AUTOTEST IGNORÉ ");
    }
    EXPECT_EQ(ok, passed);
    EXPECT_EQ(ko, failed);
    EXPECT_EQ(skip, skipped);
    EXPECT_EQ(r.exitCode, failed != 0 ? 1 : 0);
    // With every sample there, nothing fails and only what a headless machine lacks is skipped.
    EXPECT_EQ(failed, 0) << r.log;
    EXPECT_EQ(skipped, 3);
    for (const char* line : {"AUTOTEST IGNORÉ redimensionnement (sans fenêtre)",
                             "AUTOTEST IGNORÉ plein écran (sans fenêtre)",
                             "AUTOTEST IGNORÉ son (pas de périphérique audio)"})
        EXPECT_TRUE(hasLine(got, line)) << line;
    EXPECT_EQ(countOf(r.log, "retour en fenêtre"), 0u);

    EXPECT_TRUE(hasLine(got, "AUTOTEST OK     glTF : CesiumMan "));
    for (const char* name : {"projet chargé", "scène JSON (aller-retour)", "annuler / refaire", "glTF : renard animé",
                             "glTF : casque (textures PBR)", "animation : les os bougent", "rendu : maillages animés",
                             "sélection à la souris", "scène : enregistrer puis ouvrir un fichier",
                             "import FBX / OBJ (glisser-déposer)", "import : fichiers copiés dans assets/import",
                             "préfabriqué : enregistrer et instancier", "préfabriqué : mise à jour des instances"})
        EXPECT_FALSE(lineStarting(got, std::string("AUTOTEST OK     ") + name + " ").empty()) << name << "\n" << r.log;
    EXPECT_TRUE(hasLine(got, "AUTOTEST OK     import FBX / OBJ (glisser-déposer) 2 modèles importés, 1 pièce(s) texturée(s)"));
    expectGameChecksPassed(r);
}

}  // namespace
