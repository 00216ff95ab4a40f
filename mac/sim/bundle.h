// The stand-in main bundle: the information dictionary and the localised strings tables
// (read from the same Info.plist and Localizable.strings files the application bundle
// carries) and resources looked up under the bundle's Resources folder through the file
// seam.
#pragma once

#include <map>
#include <string>

#include "mac/platform/cocoa.h"
#include "mac/sim/plist.h"
#include "mac/sim/strings_file.h"
#include "package/file_access.h"

namespace kvr8::mac::sim {

class SimBundle : public Bundle {
public:
    SimBundle(package::FileSystem& files, std::string bundlePath = "/Applications/KVR8UpdateMac.app")
        : files_(files), bundlePath_(std::move(bundlePath)) {}

    // From a bundle folder on the host: Contents/Info.plist and every
    // Contents/Resources/<lang>.lproj/Localizable.strings. False with a reason on a bad file.
    bool loadFromHostFolder(const std::string& hostAppFolder, std::string* error = nullptr);
    bool loadInfoPlist(const std::string& text, std::string* error = nullptr);
    bool loadStrings(const std::string& language, const std::string& text, std::string* error = nullptr);

    InfoDictionary& info() { return info_; }
    void setLanguage(const std::string& language) { language_ = language; }
    const std::string& language() const { return language_; }
    const StringsTable* strings(const std::string& language) const;
    std::string resourcesPath() const { return bundlePath_ + "/Contents/Resources"; }

    PropertyValue infoDictionaryObject(const std::string& key) const override;
    std::optional<std::string> pathForResource(const std::string& name, const std::string& type) const override;
    std::string localizedStringForKey(const std::string& key, const std::string& value,
                                      const std::string& table) const override;

private:
    package::FileSystem& files_;
    std::string bundlePath_;
    InfoDictionary info_;
    std::map<std::string, StringsTable> tables_;  // by language
    std::string language_ = "en";
};

}  // namespace kvr8::mac::sim
