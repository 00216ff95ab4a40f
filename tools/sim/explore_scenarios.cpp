/*
 * Builds the explorer's material from a seeded std::mt19937_64: a sample update file, its valid
 * and invalid variants, and random scenarios that use them. samplePackage places the modules after
 * the header and encodes their table. makeExploreFiles derives the other, broken and cut copies
 * and gives each a path in the folder. generateScenario draws the options, faults and timed
 * actions, writes them through Writer as script text, and parses that text back into the
 * scenario's actions; replayCommand wraps the same text in a shell command. Draws use the engine
 * directly or through uniform, never a standard distribution, so one seed yields the same files
 * and scenarios on every platform.
 */
#include "tools/sim/explore_scenarios.h"

#include <algorithm>
#include <utility>

#include "package/checksum.h"
#include "package/module_table.h"
#include "tools/sim/script.h"

namespace kvr8::sim {
namespace {

using Rng = std::mt19937_64;

// Draws from [lo, hi]; the same on every platform, unlike the standard distributions.
std::uint64_t uniform(Rng& rng, std::uint64_t lo, std::uint64_t hi) { return lo + rng() % (hi - lo + 1); }
// True for about `percent` in 100 draws, because uniform gives 1..100 and exactly `percent` of
// those values are <= percent. chance(rng, 0) is never true and chance(rng, 100) is always true.
bool chance(Rng& rng, unsigned percent) { return uniform(rng, 1, 100) <= percent; }
template <typename T>
const T& pick(Rng& rng, const std::vector<T>& from) {
    // The index is drawn from [0, size-1]; a list of 5 gives uniform(rng, 0, 4).
    return from[uniform(rng, 0, from.size() - 1)];
}

// Keeps what follows the last '/', or the whole path when there is none: "out/update.vdt" gives
// "update.vdt".
std::string baseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Moves the bytes into one shared const buffer, so the file list and every scenario that names the
// file point to the same copy.
ExploreFiles::Bytes share(std::vector<std::uint8_t> bytes) {
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

// The faults a drive may show, by command; a scenario takes at most one list.
const std::vector<std::pair<std::string, std::vector<std::string>>>& faultMenu() {
    // A function-local static, so it is built once, on first use. Each key is the command that
    // prefixes a fault written as `command#count:action`.
    static const std::vector<std::pair<std::string, std::vector<std::string>>> menu = {
        {"E1", {"fail", "timeout", "magic", "leave=3000", "check=5/24/00"}},
        {"E2", {"fail", "check=5/24/00", "leave=3000"}},
        {"E3", {"fail", "check=5/24/00"}},
        {"E4/0", {"fail", "check=5/24/00", "timeout"}},
        {"E4/1", {"fail", "check=5/24/00", "timeout", "leave=2000"}},
        {"E4/2", {"fail", "check=5/24/00"}},
        {"E5", {"fail", "size", "checksum", "check=5/24/00"}},
        {"E6", {"fail", "status=0", "status=2", "check=5/24/00"}},
        {"E7", {"fail", "progress=2", "stick", "progress=0x00030003"}},
        {"E8", {"fail", "checksum", "check=5/24/00"}},
        {"E9", {"never-return", "late=70000", "other-os", "fail", "late=300"}},
        {"INQ", {"fail"}},
        {"TUR", {"fail", "check=2/3A/00"}},
    };
    return menu;
}

std::string randomFault(Rng& rng) {
    // The command is picked first and one of its actions second, so a command's actions split its
    // share evenly: E1 has a 1-in-13 chance, and each of its five actions gets a fifth of that.
    const auto& [command, actions] = pick(rng, faultMenu());
    const std::string& action = pick(rng, actions);
    // A drive that leaves the bus at every such command comes back to be read again, and
    // leaves again, for ever: a world that never settles whatever the program does.
    const bool every = chance(rng, 5) && action.rfind("leave", 0) != 0;
    // Yields a string such as "E3#2:fail", with a count from 1 to 3, or "TUR#*:fail" when `every`
    // holds.
    return command + "#" + (every ? std::string("*") : std::to_string(uniform(rng, 1, 3))) + ":" + action;
}

// Collects timed actions in any order and prints them sorted by time.
class Writer {
public:
    void at(std::uint64_t ms, const std::string& action) { lines_.emplace_back(ms, action); }
    std::string text() {
        // stable_sort keeps actions with the same millisecond in the order they were added.
        std::stable_sort(lines_.begin(), lines_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::string out;
        // Each line reads "at <ms> <action>", for example "at 0 plug".
        for (const auto& [ms, action] : lines_) out += "at " + std::to_string(ms) + " " + action + "\n";
        return out;
    }

private:
    std::vector<std::pair<std::uint64_t, std::string>> lines_;
};

// The moments worth hitting: around the switch, inside the transfer, around the final restart.
std::uint64_t someMoment(Rng& rng) {
    // Picks one of four windows with equal chance, then a millisecond inside it. The windows
    // overlap, so 60000 can come from the second, third or fourth window.
    switch (uniform(rng, 0, 3)) {
        case 0: return uniform(rng, 0, 12000);
        case 1: return uniform(rng, 5000, 90000);
        case 2: return uniform(rng, 55000, 110000);
        default: return uniform(rng, 0, 150000);
    }
}

}  // namespace

// The same seed and version always give the same bytes.
std::vector<std::uint8_t> samplePackage(std::uint64_t seed, const std::string& version) {
    Rng rng(seed);
    package::ModuleTable table{};
    std::vector<std::vector<std::uint8_t>> data(package::kSlotCount);
    // Module data starts right after the header, in slot order. offset holds the running end, so
    // slot 1 starts at kHeaderSize plus the size of slot 0.
    std::uint64_t offset = package::kHeaderSize;
    for (std::size_t slot = 0; slot < package::kSlotCount; ++slot) {
        const std::uint32_t size =
            static_cast<std::uint32_t>(slot == 8 ? uniform(rng, 65537, 140000) : uniform(rng, 5, 70000));
        data[slot].resize(size);
        // Each byte is the low 8 bits of the engine's next output.
        for (auto& b : data[slot]) b = static_cast<std::uint8_t>(rng());
        package::ModuleDescriptor& d = table[slot];
        d.number = static_cast<std::uint32_t>(slot);
        d.dataOffset = static_cast<std::uint32_t>(offset);
        d.dataSize = size;
        // The checksum is computed over exactly the bytes later placed at dataOffset, so the two
        // match.
        d.checksum = package::moduleChecksum(data[slot].data(), size);
        d.setVersionText(version);
        offset += size;
    }
    // The header fills the first kHeaderSize bytes and the modules follow it in slot order, which
    // matches the offsets recorded above.
    std::vector<std::uint8_t> file(package::kHeaderSize);
    package::encodeHeader(table, file.data());
    for (const auto& d : data) file.insert(file.end(), d.begin(), d.end());
    return file;
}

// Both files are taken by value so they can be moved into shared buffers at the end. The variants
// are copies made before that move.
ExploreFiles makeExploreFiles(const std::string& folder, std::vector<std::uint8_t> update,
                              std::vector<std::uint8_t> drive) {
    ExploreFiles f;
    // Guarantees one '/' between folder and name: "out" and "out/" both give "out/update.vdt", and
    // an empty folder leaves bare names.
    const std::string dir = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    const package::ModuleTable table = package::decodeTable(update.data());

    std::vector<std::uint8_t> other = update;
    package::ModuleTable otherTable = table;
    // Only modules with data get a new version text: "9.98" where the text already was "9.99", and
    // "9.99" everywhere else. Every used module in `other` therefore differs in version from
    // `update`.
    for (auto& d : otherTable)
        if (d.dataSize) d.setVersionText(d.versionText() == "9.99" ? "9.98" : "9.99");
    package::encodeHeader(otherTable, other.data());

    std::vector<std::uint8_t> broken = update;
    // Changes the middle byte of module 5, or of module 8 when module 5 is empty. XOR with 0x5A
    // always alters a byte: a module at offset 1000 with 300 bytes has byte 1150 changed.
    const auto& victim = table[5].dataSize ? table[5] : table[8];
    // When both modules are empty, broken stays identical to update.
    if (victim.dataSize) broken[victim.dataOffset + victim.dataSize / 2] ^= 0x5A;

    std::vector<std::uint8_t> cut = update;
    // Drops the last 100 bytes but never shrinks below the header. A 50000-byte file becomes 49900
    // bytes, and a file of kHeaderSize + 40 bytes becomes kHeaderSize.
    cut.resize(std::max<std::size_t>(package::kHeaderSize, cut.size() - std::min<std::size_t>(cut.size(), 100)));

    f.update = {dir + "update.vdt", share(std::move(update))};
    f.drive = {dir + "drive.vdt", share(std::move(drive))};
    f.other = {dir + "other.vdt", share(std::move(other))};
    f.broken = {dir + "broken.vdt", share(std::move(broken))};
    f.cut = {dir + "cut.vdt", share(std::move(cut))};
    return f;
}

GeneratedScenario generateScenario(Program program, const ExploreFiles& files, Rng& rng) {
    const bool mac = program == Program::Mac;
    GeneratedScenario g;
    Scenario& s = g.scenario;
    Options& o = s.options;
    o.program = program;

    // Candidates for a "vdt" action during the run, each equally likely; nullptr stands for
    // removing the file (kNoVdt).
    const std::vector<const ExploreFiles::File*> replacements = {&files.update, &files.other, &files.broken,
                                                                 &files.cut, nullptr};
    const unsigned fileRoll = static_cast<unsigned>(uniform(rng, 1, 100));
    // Chances for the carried file: update 76%, broken 8%, cut 4%, other 5%, none 7%. For example,
    // a roll of 90 carries other.
    const ExploreFiles::File* carried = fileRoll <= 76   ? &files.update
                                        : fileRoll <= 84 ? &files.broken
                                        : fileRoll <= 88 ? &files.cut
                                        : fileRoll <= 93 ? &files.other
                                                         : nullptr;
    // With no carried file, vdt, vdtName and the scenario's bytes stay unset.
    if (carried) {
        o.vdt = carried->path;
        s.vdtName = baseName(carried->path);
        s.vdt = carried->bytes;
    }
    const unsigned driveRoll = static_cast<unsigned>(uniform(rng, 1, 100));
    // The drive's flash starts from drive in 85% of scenarios, from update in 8% and from other in
    // 7%.
    const ExploreFiles::File& flash = driveRoll <= 85 ? files.drive : driveRoll <= 93 ? files.update : files.other;
    o.driveFw = flash.path;
    // Dereferenced, so s.driveFw gets the bytes themselves rather than the shared pointer that
    // s.vdt holds.
    s.driveFw = *flash.bytes;
    if (chance(rng, 12)) o.driveOs = 1;
    if (chance(rng, 6)) o.card = true;
    // Service mode is set only for the Mac program, and only then is a pick or cancel scripted
    // below.
    if (mac && chance(rng, 10)) o.serviceMode = true;
    if (chance(rng, 30)) o.faults.push_back(randomFault(rng));
    // A scenario gets at most two faults: a random one, and independently an E9 late= fault with
    // count 1 or 2 and a value from 0 to 4000.
    if (chance(rng, 15)) o.faults.push_back("E9#" + std::to_string(uniform(rng, 1, 2)) + ":late=" +
                                            std::to_string(uniform(rng, 0, 4000)));

    Writer w;
    // The plug comes at 0 in 65% of scenarios, and otherwise between 1 and 20000 ms.
    const std::uint64_t plugAt = chance(rng, 65) ? 0 : uniform(rng, 1, 20000);
    w.at(plugAt, "plug");
    const std::uint64_t presses = uniform(rng, 1, 3);
    for (std::uint64_t i = 0; i < presses; ++i)
        w.at(i == 0 && chance(rng, 60) ? plugAt + uniform(rng, 50, 6000) : someMoment(rng), "press");
    if (o.serviceMode) {
        const std::uint64_t t = uniform(rng, 10, 8000);
        // A cancel in 15% of service-mode scenarios; otherwise a pick of update (80%) or of
        // broken.
        if (chance(rng, 15)) w.at(t, "cancel");
        else w.at(t, "pick " + (chance(rng, 80) ? files.update.path : files.broken.path));
    }
    const std::uint64_t events = uniform(rng, 0, 4);
    for (std::uint64_t i = 0; i < events; ++i) {
        const std::uint64_t t = someMoment(rng);
        // Windows draws 0..4 and Mac draws 0..5, so only Mac reaches the mount cases in default.
        // Cases 0 and 1 both unplug, which gives unplugging twice the weight of any other case.
        switch (uniform(rng, 0, mac ? 5 : 4)) {
            case 0:
            case 1:
                w.at(t, "unplug");
                // The plug can land on the same millisecond as the unplug; the stable sort then
                // keeps it after the unplug.
                if (chance(rng, 85)) w.at(t + uniform(rng, 0, 10000), "plug");
                break;
            case 2:
                w.at(t, "card-in");
                if (chance(rng, 70)) w.at(t + uniform(rng, 0, 15000), "card-out");
                break;
            case 3: {
                const ExploreFiles::File* f = pick(rng, replacements);
                w.at(t, "vdt " + (f ? f->path : std::string(kNoVdt)));
                break;
            }
            case 4: {
                const auto roll = uniform(rng, 1, 100);
                // 20% close, 25% end-session, and 55% an extra press.
                w.at(t, roll <= 20 ? "close" : roll <= 45 ? "end-session" : "press");
                break;
            }
            default:
                // Mac only: 70% a card whose volume is mounted within 4000 ms of insertion,
                // otherwise a volume named STICK on another disk.
                if (chance(rng, 70)) {
                    const std::uint64_t out = t + uniform(rng, 1000, 20000);
                    w.at(t, "card-in");
                    w.at(t + uniform(rng, 0, 4000), "mount /Volumes/CARD");
                    if (chance(rng, 70)) {
                        w.at(out, "unmount /Volumes/CARD");
                        // The card is pulled 0 to 500 ms after its volume is unmounted.
                        w.at(out + uniform(rng, 0, 500), "card-out");
                    }
                } else {
                    w.at(t, "mount /Volumes/STICK other");
                    if (chance(rng, 60)) w.at(t + uniform(rng, 0, 20000), "unmount /Volumes/STICK");
                }
                break;
        }
    }
    // The actions come from parsing this text, so the text printed for a replay describes exactly
    // the actions that ran.
    g.script = w.text();
    ScriptResult parsed = parseScript(g.script);
    s.actions = std::move(parsed.actions);
    // Every file path is registered, not only the carried one, because vdt and pick lines may name
    // any of them.
    for (const ExploreFiles::File* f : {&files.update, &files.drive, &files.other, &files.broken, &files.cut})
        s.vdtFiles[f->path] = f->bytes;
    return g;
}

std::string replayCommand(const GeneratedScenario& g) {
    const Options& o = g.scenario.options;
    std::string c = std::string("kvr8-sim ") + (o.program == Program::Mac ? "mac" : "windows");
    if (o.vdt) c += " --vdt " + *o.vdt;
    if (o.driveFw) c += " --drive-fw " + *o.driveFw;
    if (o.driveOs) c += " --drive-os " + std::to_string(o.driveOs);
    if (o.card) c += " --card";
    if (o.serviceMode) c += " --service-mode";
    // Each fault is wrapped in single quotes so the shell passes characters such as '*' through
    // unchanged.
    for (const auto& f : o.faults) c += " --fault '" + f + "'";
    // The script follows as a quoted here-document, so the shell expands nothing inside it. Writer
    // ends every line with a newline, which puts EOF on a line of its own.
    return c + " --script - <<'EOF'\n" + g.script + "EOF";
}

}  // namespace kvr8::sim
