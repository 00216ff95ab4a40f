// The backends' own translations, entry by entry: registry properties of every kind into
// the program's values, the program's matching dictionaries into CF ones, a path into its
// volume and disk name through statfs, power assertions with CF strings; each CF object
// released exactly once.
#include "tests/macos_backend/backend_world.h"

namespace kvr8::mac::test {
namespace {

struct Backends : ::testing::Test {
    // A fresh world for each test; TearDown checks its object count and misuse log.
    BackendWorld w{true};

    // An entry reference the way the program gets one: the first match of a class.
    io_object_t firstOf(const char* className) {
        auto matching = w.iokit.IOServiceMatching(className);
        EXPECT_TRUE(matching.has_value());
        io_iterator_t it = 0;
        EXPECT_EQ(w.iokit.IOServiceGetMatchingServices(MACH_PORT_NULL, *matching, &it), KERN_SUCCESS);
        const io_object_t o = w.iokit.IOIteratorNext(it);
        w.iokit.IOObjectRelease(it);
        return o;
    }

    // Runs after every test, so each test also proves that every simulated CF object it caused was
    // released and that no call broke the simulator's rules.
    void TearDown() override {
        EXPECT_EQ(w.system->liveObjects(), 0u);
        EXPECT_EQ(w.system->misuses(), std::vector<std::string>{});
    }
};

TEST_F(Backends, PropertiesOfEveryKindBecomeTheProgramsValues) {
    // One entry directly under the root, with a positive and a negative 64-bit integer, a real, an
    // ASCII and a non-ASCII string, and a boolean, each of which must come back as the same
    // PropertyValue.
    const sim::EntryId entry = w.mac->registry.addEntry(
        "KVR8TestEntry", sim::kRootEntry,
        {{"whole", std::int64_t{59333}}, {"real", 0.25}, {"text", std::string("disk2")}, {"yes", true},
         {"negative", std::int64_t{-7}}, {"japanese", std::string("更新")}});
    (void)entry;
    const io_object_t o = firstOf("KVR8TestEntry");
    ASSERT_NE(o, 0u);
    EXPECT_EQ(w.iokit.IORegistryEntryCreateCFProperty(o, "whole"), PropertyValue{std::int64_t{59333}});
    EXPECT_EQ(w.iokit.IORegistryEntryCreateCFProperty(o, "negative"), PropertyValue{std::int64_t{-7}});
    EXPECT_EQ(w.iokit.IORegistryEntryCreateCFProperty(o, "real"), PropertyValue{0.25});
    EXPECT_EQ(w.iokit.IORegistryEntryCreateCFProperty(o, "text"), PropertyValue{std::string("disk2")});
    EXPECT_EQ(w.iokit.IORegistryEntryCreateCFProperty(o, "japanese"), PropertyValue{std::string("更新")});
    EXPECT_EQ(w.iokit.IORegistryEntryCreateCFProperty(o, "yes"), PropertyValue{true});
    // A missing key gives a value that isPresent reports as absent, not an error.
    EXPECT_FALSE(isPresent(w.iokit.IORegistryEntryCreateCFProperty(o, "absent")));
    EXPECT_EQ(w.iokit.IOObjectGetClass(o), "KVR8TestEntry");
    EXPECT_EQ(w.iokit.IOObjectRelease(o), KERN_SUCCESS);
    // Each read made a key and (when present) a value, and released both.
    EXPECT_EQ(w.system->calls("CFRelease"), w.system->objectsMade());
}

TEST_F(Backends, MatchingPropertiesReachTheRegistry) {
    // Two whole disks; only one named disk2 and whole.
    w.mac->addOtherUsbDisk(0x0781, 0x5567, "disk3");
    auto matching = w.iokit.IOServiceMatching("IOMedia");
    ASSERT_TRUE(matching);
    // Both properties must match, so a whole disk with another BSD name is left out of the result.
    matching->setValue("Whole", true);
    matching->setValue("BSD Name", std::string("disk2"));
    io_iterator_t it = 0;
    ASSERT_EQ(w.iokit.IOServiceGetMatchingServices(MACH_PORT_NULL, *matching, &it), KERN_SUCCESS);
    std::vector<std::string> names;
    // IOIteratorNext returns 0 at the end; each entry is released inside the loop so TearDown
    // finds no live objects.
    while (io_object_t o = w.iokit.IOIteratorNext(it)) {
        names.push_back(*stringValue(w.iokit.IORegistryEntryCreateCFProperty(o, "BSD Name")));
        w.iokit.IOObjectRelease(o);
    }
    w.iokit.IOObjectRelease(it);
    EXPECT_EQ(names, std::vector<std::string>{"disk2"});
}

TEST_F(Backends, MatchingThatCannotBeMadeIsNone) {
    // With matchingFails set, IOServiceMatching gives no dictionary for a real class name, and a
    // null class name gives none as well.
    w.mac->registry.matchingFails = true;
    EXPECT_FALSE(w.iokit.IOServiceMatching("IOMedia").has_value());
    EXPECT_FALSE(w.iokit.IOServiceMatching(nullptr).has_value());
}

TEST_F(Backends, VolumesAndTheirDiskNamesThroughStatfs) {
    w.mac->volumes.mount("/Volumes/CARD", "disk2s1");
    w.mac->volumes.mount("/Volumes/share", "");
    struct Case {
        const char* path;
        OSStatus made;
        const char* device;  // null: none
    };
    // A path below a mount point resolves to that mount's volume, a mount with an empty device
    // name reports a null vMDeviceID, and an unmounted or relative path fails at FSPathMakeRef, so
    // the volume steps are skipped.
    const Case cases[] = {
        {"/Volumes/CARD", noErr, "disk2s1"},   {"/Volumes/CARD/DCIM/photo.jpg", noErr, "disk2s1"},
        {"/Volumes/share", noErr, nullptr},    {"/", noErr, "disk0s2"},
        {"/Volumes/GONE", fnfErr, nullptr},    {"relative/path", fnfErr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        FSRef ref;
        ASSERT_EQ(w.coreServices.FSPathMakeRef(c.path, &ref, nullptr), c.made);
        if (c.made != noErr) continue;
        FSCatalogInfo info;
        ASSERT_EQ(w.coreServices.FSGetCatalogInfo(ref, kFSCatInfoGettableInfo, &info), noErr);
        GetVolParmsInfoBuffer parms;
        ASSERT_EQ(w.coreServices.FSGetVolumeParms(info.volume, &parms, kVolParmsSizeThroughDeviceID), noErr);
        if (c.device) {
            ASSERT_NE(parms.vMDeviceID, nullptr);
            EXPECT_STREQ(static_cast<const char*>(parms.vMDeviceID), c.device);
        } else {
            EXPECT_EQ(parms.vMDeviceID, nullptr);
        }
    }
    // Volume -1 with a null buffer gives -50, while an unknown volume number with a real buffer
    // gives nsvErr.
    EXPECT_EQ(w.coreServices.FSGetVolumeParms(-1, nullptr, kVolParmsSizeThroughDeviceID), -50);
    GetVolParmsInfoBuffer parms;
    EXPECT_EQ(w.coreServices.FSGetVolumeParms(12345, &parms, kVolParmsSizeThroughDeviceID), nsvErr);
}

TEST_F(Backends, AVolumeKeepsItsNumberAndAnotherDiskInItsPlaceGetsANewOne) {
    // A path goes through FSPathMakeRef and then FSGetCatalogInfo to reach the volume number it
    // lives on.
    auto volumeOf = [&](const char* path) {
        FSRef ref;
        FSCatalogInfo info;
        EXPECT_EQ(w.coreServices.FSPathMakeRef(path, &ref, nullptr), noErr);
        EXPECT_EQ(w.coreServices.FSGetCatalogInfo(ref, kFSCatInfoGettableInfo, &info), noErr);
        return info.volume;
    };
    w.mac->volumes.mount("/Volumes/CARD", "disk2s1");
    const FSVolumeRefNum first = volumeOf("/Volumes/CARD");
    EXPECT_EQ(volumeOf("/Volumes/CARD/file"), first);
    w.mac->volumes.unmount("/Volumes/CARD");
    // Mounting a different disk at the same path yields a new volume number, so a held number
    // cannot silently refer to the new disk.
    w.mac->volumes.mount("/Volumes/CARD", "disk4s1");
    EXPECT_NE(volumeOf("/Volumes/CARD"), first);
}

TEST_F(Backends, PowerAssertionWithItsTypeAndName) {
    IOPMAssertionID id = 0;
    // The assertion is stored under its type name with the level 255 and the given name; releasing
    // removes it, and a second release of the same id fails.
    ASSERT_EQ(w.iokit.IOPMAssertionCreateWithName(kAssertionTypePreventUserIdleSystemSleep, kAssertionLevelOn,
                                                  "KVR8UpdateMac is updating", &id),
              kIOReturnSuccess);
    ASSERT_EQ(w.mac->registry.assertions().size(), 1u);
    const auto& a = w.mac->registry.assertions().begin()->second;
    EXPECT_EQ(a.type, "PreventUserIdleSystemSleep");
    EXPECT_EQ(a.level, 255u);
    EXPECT_EQ(a.name, "KVR8UpdateMac is updating");
    EXPECT_EQ(w.iokit.IOPMAssertionRelease(id), kIOReturnSuccess);
    EXPECT_TRUE(w.mac->registry.assertions().empty());
    EXPECT_NE(w.iokit.IOPMAssertionRelease(id), kIOReturnSuccess);
}

TEST_F(Backends, NotificationsArriveOnTheRunLoopUntilThePortIsDestroyed) {
    mach_port_t master = 0;
    ASSERT_EQ(w.iokit.IOMasterPort(MACH_PORT_NULL, &master), KERN_SUCCESS);
    IONotificationPort* port = w.iokit.IONotificationPortCreate(master);
    ASSERT_NE(port, nullptr);
    int calls = 0;
    struct Ref {
        BackendWorld* w;
        int* calls;
    } ref{&w, &calls};
    // The callback drains the iterator and releases each entry, which both re-arms the
    // notification and keeps the object count at zero for TearDown.
    auto callback = [](void* refCon, io_iterator_t it) {
        auto* r = static_cast<Ref*>(refCon);
        while (io_object_t o = r->w->iokit.IOIteratorNext(it)) r->w->iokit.IOObjectRelease(o);
        ++*r->calls;
    };
    io_iterator_t notification = 0;
    ASSERT_EQ(w.iokit.IOServiceAddMatchingNotification(port, kIOFirstMatchNotification,
                                                       *w.iokit.IOServiceMatching("KVR8TestEntry"), callback, &ref,
                                                       &notification),
              KERN_SUCCESS);
    w.iokit.CFRunLoopAddSource(w.iokit.IONotificationPortGetRunLoopSource(port), kCFRunLoopDefaultMode);
    callback(&ref, notification);  // arms it
    calls = 0;
    // Adding a matching entry only queues the notification; the callback runs when the run loop
    // processes its pending work.
    w.mac->registry.addEntry("KVR8TestEntry", sim::kRootEntry, {});
    EXPECT_EQ(calls, 0);  // not from inside the registration: from the run loop
    w.mac->runLoop.runPending();
    EXPECT_EQ(calls, 1);
    // After the port is destroyed, a new matching entry no longer reaches the callback; the
    // notification iterator and the master port are still freed separately afterwards.
    w.iokit.IONotificationPortDestroy(port);
    w.mac->registry.addEntry("KVR8TestEntry", sim::kRootEntry, {});
    w.mac->runLoop.runPending();
    EXPECT_EQ(calls, 1);
    w.iokit.IOObjectRelease(notification);
    w.iokit.mach_port_deallocate(w.iokit.taskSelf(), master);
}

}  // namespace
}  // namespace kvr8::mac::test
