// Test resource loader: a Morv::ResourceInterface over real bundle files, as the host's loader
// serves mini-games from downloaded bundles. Header-only, for test targets.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <assets/bundle.h>
#include <assets/bundle_writer.h>
#include <launcher/resource_interface.h>

namespace Drell::MiniGameBase::testing {

class BundleResourceLoader : public Morv::ResourceInterface {
public:
    // Opens every file now, in order (assets::BundleError when one does not load); a name held
    // by two bundles comes from the first. The bundles are unloaded with the loader.
    explicit BundleResourceLoader(const std::vector<std::filesystem::path>& files) {
        for (const auto& f : files) bundles_.push_back(assets::Bundle::LoadFromFile(f));
    }
    ~BundleResourceLoader() override {
        for (auto& b : bundles_) b->Unload(false);
    }
    BundleResourceLoader(const BundleResourceLoader&) = delete;
    BundleResourceLoader& operator=(const BundleResourceLoader&) = delete;

    // Writes a bundle of text assets, asset path -> text (fixtures made by a test).
    static void WriteTextBundle(const std::filesystem::path& path,
                                const std::map<std::string, std::string>& texts) {
        assets::BundleWriter writer;
        for (const auto& [name, text] : texts)
            writer.Add(name, assets::AssetKind::Text,
                       std::vector<std::uint8_t>(text.begin(), text.end()));
        writer.WriteFile(path);
    }

    // Paths asked through RefLoadTextAsync, in order.
    std::vector<std::string> textLoads;

    // The asset of that name whose kind is named typeName (assets::KindName: "text", "texture",
    // ...), or of any kind for an empty typeName; none when no bundle holds one.
    engine::Task<std::shared_ptr<void>> LoadResourceAsync(std::string assetName,
                                                          std::string typeName, bool,
                                                          GameFramework::IAssetContext*,
                                                          std::int32_t) override {
        for (auto& b : bundles_) {
            auto asset = b->LoadAsset(assetName);
            if (asset && (typeName.empty() || typeName == assets::KindName(asset->Kind())))
                co_return asset;
        }
        co_return nullptr;
    }
    // A stream over the text asset at assetPath; none when there is none.
    engine::Task<std::shared_ptr<std::istream>> RefLoadTextStreamAsync(
        std::string assetPath, bool, GameFramework::IAssetContext*, std::int32_t) override {
        auto text = FindText(assetPath);
        if (!text) co_return nullptr;
        co_return std::make_shared<std::istringstream>(std::string(text->Text()));
    }
    // The text at assetPath; empty when there is none.
    engine::Task<std::string> RefLoadTextAsync(std::string assetPath, bool,
                                               GameFramework::IAssetContext*,
                                               std::int32_t) override {
        textLoads.push_back(assetPath);
        auto text = FindText(assetPath);
        co_return text ? std::string(text->Text()) : std::string();
    }

private:
    std::shared_ptr<assets::TextAsset> FindText(const std::string& path) {
        for (auto& b : bundles_)
            if (auto t = b->LoadAsset<assets::TextAsset>(path)) return t;
        return nullptr;
    }
    std::vector<std::shared_ptr<assets::Bundle>> bundles_;
};

}  // namespace Drell::MiniGameBase::testing
