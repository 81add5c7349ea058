// Scenes from bundles into the engine: conversion of descriptions to the engine's form (field
// values typed by the registered field descriptions), and additive scene loads by name.
#pragma once

#include <string>
#include <string_view>

#include <engine/scene.h>
#include <engine/task.h>

#include "assets/description.h"

namespace assets {

// Converts a description: ids become the engine's local references, field values are converted
// to each field's kind. Raises engine::TypeError for an unknown component type,
// engine::FieldError for an unknown field, DescriptionError for a value that does not fit.
engine::SceneDescription ToEngineScene(const Description& description, std::string name);
engine::ObjectDescription ToEngineObject(const Description& description);

// Finds the scene (by scene name or asset name) in the loaded bundles, newest first, and loads
// it into the engine in the given mode at the next frame. Raises BundleError when no loaded
// bundle holds it, and the conversion errors above.
engine::Task<engine::SceneHandle> LoadSceneAsync(
    std::string scene_name, engine::LoadMode mode = engine::LoadMode::Additive);

}  // namespace assets
