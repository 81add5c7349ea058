// Facades over two component types of the 2D sprite-mesh skinning package, reached only by
// name: the types are found once, by assembly-qualified name in the host's main code assembly
// (RefHot's host assembly name, version 0.0.0.0, neutral culture, no public key token), and
// their properties through the engine's description of the type, kept as handles.
//
// A type missing from the host: Type() is null, no component matches it, and one warning is
// logged. A property missing from a found type: every accessor raises MeshReflectionError
// naming it. The lookup is repeated after Reset or when the host's reflection registry is
// replaced. Main thread only.
#pragma once

#include <stdexcept>
#include <string>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/type_registry.h"
#include "render/material.h"

namespace Skelt::Battle {

class MeshReflectionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "<type>, <assembly>, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null".
std::string AssemblyQualifiedName(const std::string& typeName, const std::string& assembly);

class SpriteMeshInstanceReflection {
public:
    static const engine::TypeInfo* Type();
    // True when c's exact type is the sprite-mesh instance type.
    static bool IsInstance(const engine::Component& c);

    // None when the value is not a material.
    static render::MaterialPtr GetSharedMaterial(const engine::Component& c);
    static void SetSharedMaterial(engine::Component& c, render::MaterialPtr material);
    static int GetSortingOrder(const engine::Component& c);
    static void SetSortingOrder(engine::Component& c, int order);
    static int GetSortingLayerID(const engine::Component& c);
    static void SetSortingLayerID(engine::Component& c, int id);
    static engine::Color GetColor(const engine::Component& c);
    static void SetColor(engine::Component& c, engine::Color color);
    static bool GetCombined(const engine::Component& c);
    static void SetCombined(engine::Component& c, bool combined);

    // Forgets the lookup of both facades (tests, a new host).
    static void Reset();
};

class SkinnedMeshCombinerReflection {
public:
    static const engine::TypeInfo* Type();
    static bool IsInstance(const engine::Component& c);

    static int GetSortingOrder(const engine::Component& c);
    static void SetSortingOrder(engine::Component& c, int order);
    static int GetSortingLayerID(const engine::Component& c);
    static void SetSortingLayerID(engine::Component& c, int id);
};

}  // namespace Skelt::Battle
