// Settings of the battle card: the full names of the skinning package's two component types,
// looked up in the host's main code assembly, and the names the card uses from the engine.
#pragma once

#include <string>

namespace Skelt::Battle {

struct CardSettings {
    std::string SpriteMeshInstanceTypeName = "Skinning2D.SpriteMeshInstance";
    std::string SkinnedMeshCombinerTypeName = "Skinning2D.SkinnedMeshCombiner";
    std::string DefaultSortingLayer = "Default";
    std::string BackgroundLayer = "BattleActorModelBg";

    static CardSettings& Current();
    // Back to the defaults (tests).
    static void Reset();
};

// Names and values of the shader contract the card's materials are expected to carry.
namespace Shader {
inline constexpr const char* Stencil = "_Stencil";
inline constexpr const char* StencilReadMask = "_StencilReadMask";
inline constexpr const char* StencilComp = "_StencilComp";
inline constexpr const char* ReplaceMaskTag = "ReplaceMask";
inline constexpr const char* Grayness = "_Grayness";
inline constexpr const char* EnableGray = "_EnableGray";
inline constexpr const char* GrayKeyword = "GRAY_ON";
inline constexpr const char* SliceAmount = "_SliceAmount";
inline constexpr const char* UseDissolve = "_UseDissolve";
inline constexpr const char* DissolveKeyword = "DISSOLVE_ON";
inline constexpr const char* BurnSeed = "_BurnSeed";
inline constexpr const char* Color = "_Color";
// Engine stencil comparisons.
inline constexpr int CompareEqual = 3;
inline constexpr int CompareAlways = 8;
}  // namespace Shader

}  // namespace Skelt::Battle
