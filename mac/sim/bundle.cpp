#include "mac/sim/bundle.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kvr8::mac::sim {

namespace {

bool readHostFile(const std::filesystem::path& p, std::string& out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

}  // namespace

bool SimBundle::loadInfoPlist(const std::string& text, std::string* error) {
    auto d = parsePlist(text, error);
    if (!d) return false;
    info_ = std::move(*d);
    return true;
}

bool SimBundle::loadStrings(const std::string& language, const std::string& text, std::string* error) {
    auto t = parseStrings(text, error);
    if (!t) return false;
    tables_[language] = std::move(*t);
    return true;
}

bool SimBundle::loadFromHostFolder(const std::string& hostAppFolder, std::string* error) {
    namespace fs = std::filesystem;
    const fs::path contents = fs::path(hostAppFolder) / "Contents";
    std::string text;
    if (!readHostFile(contents / "Info.plist", text)) {
        if (error) *error = "no Contents/Info.plist";
        return false;
    }
    if (!loadInfoPlist(text, error)) return false;
    std::error_code ec;
    // With the error_code form, a missing Resources folder just gives an empty loop, so a bundle
    // with only Info.plist still loads.
    for (const auto& dir : fs::directory_iterator(contents / "Resources", ec)) {
        const fs::path p = dir.path();
        if (p.extension() != ".lproj") continue;
        // A language folder without Localizable.strings is skipped, but a table that fails to
        // parse ends the load with its reason; Info.plist and the tables read before it stay
        // loaded.
        if (!readHostFile(p / "Localizable.strings", text)) continue;
        // The language is the folder name without .lproj: en.lproj gives en.
        if (!loadStrings(p.stem().string(), text, error)) return false;
    }
    return true;
}

const StringsTable* SimBundle::strings(const std::string& language) const {
    auto it = tables_.find(language);
    return it == tables_.end() ? nullptr : &it->second;
}

PropertyValue SimBundle::infoDictionaryObject(const std::string& key) const {
    auto it = info_.find(key);
    return it == info_.end() ? PropertyValue{} : it->second;
}

std::optional<std::string> SimBundle::pathForResource(const std::string& name, const std::string& type) const {
    if (name.empty()) return std::nullopt;
    std::string path = resourcesPath() + "/" + name;
    // Name help with type html gives <bundle>/Contents/Resources/help.html; an empty type adds no
    // dot.
    if (!type.empty()) path += "." + type;
    if (!files_.exists(path)) return std::nullopt;
    return path;
}

std::string SimBundle::localizedStringForKey(const std::string& key, const std::string& value,
                                             const std::string& table) const {
    // Only the default table is served; any other named table gives back the fallback value.
    if (!table.empty() && table != "Localizable") return value;
    const StringsTable* t = strings(language_);
    if (!t) return value;
    auto it = t->find(key);
    return it == t->end() ? value : it->second;
}

}  // namespace kvr8::mac::sim
