/*
 * Simulates I/O Kit in memory. Entries form a tree keyed by EntryId. Each handle the program gets
 * (entry reference, iterator or user-client connection) is an Object named by a rising number and
 * erased when released to zero references; connections are also erased by closing. Adding or
 * terminating an entry feeds matching notification iterators. An armed iterator gets one callback
 * posted to the main thread, and at delivery the callback is checked again against its port's
 * liveness and run-loop state. Calls that touch drive state first bring the emulated drive to the
 * clock's time. Struct commands are decoded, run on the drive, charged to the clock and encoded as
 * a reply. The public fault fields force platform failures.
 */
#include "mac/sim/registry.h"

#include <algorithm>
#include <cstring>

#include "mac/user_client_records.h"

namespace kvr8::mac {

// The stand-in's notification port: whether its source is on the run loop.
struct IONotificationPort {
    // Set only by CFRunLoopAddSource in the default mode; while false, callbacks posted for this
    // port are dropped at delivery.
    bool onRunLoop = false;
};

namespace sim {

SimRegistry::SimRegistry(update::Clock& clock, emulator::DriveEmulator& drive, MainThreadPoster& mainThread)
    : clock_(clock), drive_(drive), mainThread_(mainThread) {
    // The root has parent 0, which marks the top where the parent walk in
    // IORegistryEntryCreateIterator stops.
    entries_[kRootEntry] = Entry{"IORegistryEntry", 0, {}, emulator::kNoInstance, true};
}

SimRegistry::~SimRegistry() = default;

void SimRegistry::advanceDrive() { drive_.advanceTo(clock_.nowUs()); }

// --- building ---

EntryId SimRegistry::addEntry(const std::string& className, EntryId parent,
                              std::map<std::string, PropertyValue> properties, emulator::InstanceId instance) {
    // Ids are not reused; a terminated entry stays in entries_ unregistered, so entries_.at on an
    // old reference still finds it.
    const EntryId id = nextEntry_++;
    entries_[id] = Entry{className, parent, std::move(properties), instance, true};
    // Notifying after insertion lets first-match iterators whose matching fits queue the new id.
    notify(id, kIOFirstMatchNotification);
    return id;
}

void SimRegistry::terminateEntry(EntryId entry) {
    auto it = entries_.find(entry);
    // Unknown or already terminated entries return early, so terminating twice notifies once.
    if (it == entries_.end() || !it->second.registered) return;
    std::vector<EntryId> children;
    for (const auto& [id, e] : entries_)
        if (e.parent == entry && e.registered) children.push_back(id);
    // Children are collected and terminated first, so each descendant's terminated notification
    // precedes its parent's.
    for (EntryId c : children) terminateEntry(c);
    it->second.registered = false;
    notify(entry, kIOTerminatedNotification);
}

bool SimRegistry::registered(EntryId entry) const {
    auto it = entries_.find(entry);
    return it != entries_.end() && it->second.registered;
}

std::vector<EntryId> SimRegistry::entriesOfClass(const std::string& className) const {
    std::vector<EntryId> out;
    for (const auto& [id, e] : entries_)
        if (e.registered && e.className == className) out.push_back(id);
    return out;
}

// The class name must be equal (no subclassing), and each matching property must be present with
// an equal value; extra entry properties do not matter.
bool SimRegistry::matches(const Entry& e, const MatchingDictionary& m) const {
    if (e.className != m.className) return false;
    for (const auto& [key, value] : m.properties) {
        auto p = e.properties.find(key);
        if (p == e.properties.end() || p->second != value) return false;
    }
    return true;
}

// Every fitting iterator queues the entry, but a callback is posted only if the iterator is armed,
// which IOIteratorNext does when it finds the iterator drained. Several arrivals before delivery
// therefore give one callback that finds them all queued. Snapshot iterators have no port and
// never take part.
void SimRegistry::notify(EntryId entry, const char* type) {
    const Entry& e = entries_.at(entry);
    for (auto& [name, o] : objects_) {
        if (o.kind != Kind::Iterator || !o.port || o.notificationType != type || !matches(e, o.matching)) continue;
        o.items.push_back(entry);
        if (!o.armed) continue;
        o.armed = false;
        const io_iterator_t it = name;
        IONotificationPort* port = o.port;
        // Captures the name and port instead of the Object, because the iterator may be released
        // or the port destroyed before delivery; both are looked up again then.
        mainThread_.postNow([this, it, port] {
            // Delivered only while the port lives, its source is on the run loop and the
            // notification has not been released.
            auto p = ports_.find(port);
            Object* obj = object(it);
            // obj->port != port also catches a port cleared by IONotificationPortDestroy.
            if (p == ports_.end() || !p->second->onRunLoop || !obj || obj->port != port) return;
            obj->callback(obj->refCon, it);
        });
    }
}

// --- objects ---

io_object_t SimRegistry::newObject(Object o) {
    const io_object_t name = nextObject_;
    // Names start odd (0x1003) and step by 4, so they stay odd and none is 0, the value
    // IOIteratorNext returns for "no more".
    nextObject_ += 4;
    objects_[name] = std::move(o);
    return name;
}

SimRegistry::Object* SimRegistry::object(io_object_t name) {
    auto it = objects_.find(name);
    return it == objects_.end() ? nullptr : &it->second;
}

const SimRegistry::Object* SimRegistry::object(io_object_t name) const {
    auto it = objects_.find(name);
    return it == objects_.end() ? nullptr : &it->second;
}

// Counts entry references and iterators; connections are counted by openConnections.
std::size_t SimRegistry::liveObjects() const {
    return static_cast<std::size_t>(
        std::count_if(objects_.begin(), objects_.end(), [](const auto& o) { return o.second.kind != Kind::Connection; }));
}

std::size_t SimRegistry::openConnections() const {
    return static_cast<std::size_t>(
        std::count_if(objects_.begin(), objects_.end(), [](const auto& o) { return o.second.kind == Kind::Connection; }));
}

kern_return_t SimRegistry::IOObjectRetain(io_object_t name) {
    Object* o = object(name);
    if (!o) return kIOReturnBadArgument;
    ++o->refs;
    return KERN_SUCCESS;
}

kern_return_t SimRegistry::IOObjectRelease(io_object_t name) {
    Object* o = object(name);
    if (!o) return kIOReturnBadArgument;
    // At one reference the object is erased; a later call on the name returns
    // kIOReturnBadArgument.
    if (--o->refs <= 0) objects_.erase(name);
    return KERN_SUCCESS;
}

std::string SimRegistry::IOObjectGetClass(io_object_t name) {
    const Object* o = object(name);
    if (!o) return "";
    if (o->kind == Kind::Iterator) return "IOUserIterator";
    if (o->kind == Kind::Connection) return "IOUserClient";
    // Entry references report their entry's class, even after the entry is terminated.
    return entries_.at(o->entry).className;
}

// --- ports and matching ---

kern_return_t SimRegistry::IOMasterPort(mach_port_t, mach_port_t* masterPort) {
    *masterPort = masterPortNull ? MACH_PORT_NULL : kMasterPort;
    // The two fault fields are independent, so a null port can come with success.
    return masterPortResult;
}

kern_return_t SimRegistry::mach_port_deallocate(task_port_t, mach_port_t) { return KERN_SUCCESS; }

std::optional<MatchingDictionary> SimRegistry::IOServiceMatching(const char* className) {
    // The dictionary holds the class only; properties are added by callers.
    if (matchingFails || !className) return std::nullopt;
    return MatchingDictionary{className, {}};
}

IONotificationPort* SimRegistry::IONotificationPortCreate(mach_port_t) {
    auto port = std::make_unique<IONotificationPort>();
    IONotificationPort* raw = port.get();
    // ports_ owns each port, keyed by its raw pointer, so a lookup by pointer tells whether the
    // port is alive.
    ports_[raw] = std::move(port);
    return raw;
}

RunLoopSource* SimRegistry::IONotificationPortGetRunLoopSource(IONotificationPort* port) {
    // The source handle is the port pointer cast; CFRunLoopAddSource casts it back.
    return ports_.count(port) ? reinterpret_cast<RunLoopSource*>(port) : nullptr;
}

void SimRegistry::IONotificationPortDestroy(IONotificationPort* port) {
    // Notifications through the port stop; their iterators stay until released.
    for (auto& [name, o] : objects_)
        if (o.port == port) o.port = nullptr;
    ports_.erase(port);
}

void SimRegistry::CFRunLoopAddSource(RunLoopSource* source, const char* mode) {
    auto it = ports_.find(reinterpret_cast<IONotificationPort*>(source));
    // Other modes and unknown sources are ignored.
    if (it != ports_.end() && mode && std::strcmp(mode, kCFRunLoopDefaultMode) == 0) it->second->onRunLoop = true;
}

kern_return_t SimRegistry::IOServiceAddMatchingNotification(IONotificationPort* port, const char* type,
                                                            MatchingDictionary matching,
                                                            IOServiceMatchingCallback callback, void* refCon,
                                                            io_iterator_t* notification) {
    advanceDrive();
    if (!ports_.count(port) || !callback || !type) return kIOReturnBadArgument;
    const bool firstMatch = std::strcmp(type, kIOFirstMatchNotification) == 0;
    // Only first-match and terminated notifications are supported.
    if (!firstMatch && std::strcmp(type, kIOTerminatedNotification) != 0) return kIOReturnUnsupported;
    Object o;
    o.kind = Kind::Iterator;
    o.port = port;
    o.notificationType = type;
    o.callback = callback;
    o.refCon = refCon;
    // A first-match iterator starts with the entries already registered and unarmed; no callback
    // comes until the client drains it once. A terminated iterator starts empty and also unarmed.
    if (firstMatch)
        for (const auto& [id, e] : entries_)
            if (e.registered && matches(e, matching)) o.items.push_back(id);
    o.matching = std::move(matching);
    *notification = newObject(std::move(o));
    return KERN_SUCCESS;
}

kern_return_t SimRegistry::IOServiceGetMatchingServices(mach_port_t, MatchingDictionary matching,
                                                        io_iterator_t* existing) {
    // A snapshot without a port: later arrivals never reach it.
    advanceDrive();
    Object o;
    o.kind = Kind::Iterator;
    for (const auto& [id, e] : entries_)
        if (e.registered && matches(e, matching)) o.items.push_back(id);
    *existing = newObject(std::move(o));
    return KERN_SUCCESS;
}

io_object_t SimRegistry::IOIteratorNext(io_iterator_t iterator) {
    Object* it = object(iterator);
    // 0 also answers a handle that is not an iterator.
    if (!it || it->kind != Kind::Iterator) return 0;
    if (it->items.empty()) {
        it->armed = true;  // drained: the next match calls back
        return 0;
    }
    const EntryId entry = it->items.front();
    it->items.pop_front();
    Object ref;
    ref.kind = Kind::EntryRef;
    ref.entry = entry;
    // Each entry handed out is a new reference with one count, which the caller must release;
    // liveObjects counts it until then.
    return newObject(std::move(ref));
}

kern_return_t SimRegistry::IORegistryEntryCreateIterator(io_registry_entry_t entry, const char* plane,
                                                         std::uint32_t options, io_iterator_t* iterator) {
    const Object* o = object(entry);
    if (!o || o->kind != Kind::EntryRef || !plane || std::strcmp(plane, kIOServicePlane) != 0)
        return kIOReturnBadArgument;
    Object it;
    it.kind = Kind::Iterator;
    // For entry 5 under 3 under root 1, the recursive walk yields 3 then 1, and the single step
    // yields 3.
    if (options & kIORegistryIterateParents) {
        for (EntryId p = entries_.at(o->entry).parent; p != 0; p = entries_.at(p).parent) {
            it.items.push_back(p);
            if (!(options & kIORegistryIterateRecursively)) break;
        }
    } else {
        // Lists direct children, whether registered or not.
        for (const auto& [id, e] : entries_)
            if (e.parent == o->entry) it.items.push_back(id);
    }
    *iterator = newObject(std::move(it));
    return KERN_SUCCESS;
}

PropertyValue SimRegistry::IORegistryEntryCreateCFProperty(io_registry_entry_t entry, const char* key) {
    const Object* o = object(entry);
    // Bad handles and missing keys both give a default PropertyValue.
    if (!o || o->kind != Kind::EntryRef || !key) return {};
    const auto& props = entries_.at(o->entry).properties;
    auto p = props.find(key);
    return p == props.end() ? PropertyValue{} : p->second;
}

// --- the user client ---

kern_return_t SimRegistry::IOServiceOpen(io_service_t service, task_port_t owningTask, std::uint32_t type,
                                         io_connect_t* connect) {
    advanceDrive();
    const Object* o = object(service);
    if (!o || o->kind != Kind::EntryRef || owningTask != kTaskPort) return kIOReturnBadArgument;
    const Entry& e = entries_.at(o->entry);
    if (e.className != kDriverClass || type != 0) return kIOReturnUnsupported;
    // Checks run in order, so a terminated driver entry answers NotAttached even when
    // serviceOpenResult forces another code.
    if (!e.registered) return kIOReturnNotAttached;
    if (serviceOpenResult != KERN_SUCCESS) return serviceOpenResult;
    Object c;
    c.kind = Kind::Connection;
    c.entry = o->entry;
    // Keeps the drive instance bound at open time; commands compare it with drive_.instance(), so
    // after the drive leaves and returns the old connection answers NotAttached.
    c.instance = e.instance;
    *connect = newObject(std::move(c));
    return KERN_SUCCESS;
}

kern_return_t SimRegistry::IOServiceClose(io_connect_t connect) {
    Object* c = object(connect);
    if (!c || c->kind != Kind::Connection) return kIOReturnBadArgument;
    // Erased at once whatever its reference count.
    objects_.erase(connect);
    ++serviceCloses_;
    return KERN_SUCCESS;
}

kern_return_t SimRegistry::IOConnectCallScalarMethod(io_connect_t connection, std::uint32_t selector,
                                                     const std::uint64_t*, std::uint32_t, std::uint64_t*,
                                                     std::uint32_t*) {
    advanceDrive();
    Object* c = object(connection);
    if (!c || c->kind != Kind::Connection) return kIOReturnBadArgument;
    // Recorded before any check of forcing or instance, so forced failures still appear in
    // scalarCalls.
    scalarCalls_.push_back(selector);
    auto forced = scalarSelectorResult.find(selector);
    // A forced KERN_SUCCESS counts as no forcing.
    if (forced != scalarSelectorResult.end() && forced->second != KERN_SUCCESS) return forced->second;
    if (c->instance != drive_.instance()) return kIOReturnNotAttached;
    // Only open and close selectors are answered; scalar inputs and outputs are not touched.
    if (selector == kY6SelectorOpen) {
        c->driverOpen = true;
        return KERN_SUCCESS;
    }
    if (selector == kY6SelectorClose) {
        c->driverOpen = false;
        return KERN_SUCCESS;
    }
    return kIOReturnUnsupported;
}

kern_return_t SimRegistry::IOConnectCallStructMethod(io_connect_t connection, std::uint32_t selector,
                                                     const void* inputStruct, std::size_t inputStructCnt,
                                                     void* outputStruct, std::size_t* outputStructCnt) {
    advanceDrive();
    Object* c = object(connection);
    if (!c || c->kind != Kind::Connection) return kIOReturnBadArgument;
    if (selector != kY6SelectorExecute) return kIOReturnUnsupported;
    if (!inputStruct || inputStructCnt != _Y6_COMMAND_REQUEST::kSize || !outputStruct || !outputStructCnt ||
        *outputStructCnt < _Y6_COMMAND_REPLY::kSize)
        return kIOReturnBadArgument;
    // Argument checks come first, then the driver-open flag, then the instance binding.
    if (!c->driverOpen) return kIOReturnNotOpen;
    if (c->instance != drive_.instance()) return kIOReturnNotAttached;

    const auto request = _Y6_COMMAND_REQUEST::decode(static_cast<const std::uint8_t*>(inputStruct));
    // The CDB must be 6 or 16 bytes and the direction at most kY6DirectionIn; both lengths must
    // agree, and a nonzero transfer needs an address.
    if ((request.cdbLength != 6 && request.cdbLength != 16) || request.direction > kY6DirectionIn ||
        request.transferLength != request.bufferLength || (request.transferLength && !request.bufferAddress))
        return kIOReturnBadArgument;

    emulator::Request r;
    r.cdb = request.cdb.data();
    r.cdbLength = request.cdbLength;
    // The driver maps the caller's buffer: here it is this very process's memory.
    auto* buffer = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(request.bufferAddress));
    r.data = protocol::DataPhase::of(static_cast<protocol::Direction>(request.direction), buffer,
                                     static_cast<std::size_t>(request.transferLength));
    const emulator::Completion done = drive_.execute(clock_.nowUs(), c->instance, r);
    // The caller pays the command's time: virtual time moves by durationUs.
    clock_.sleepUs(done.durationUs);

    // Transport failures and timeouts return an error and write no reply; any other status gives a
    // reply.
    switch (done.status) {
        case emulator::CommandStatus::TransportFailure:
            return kIOReturnNotAttached;
        case emulator::CommandStatus::Timeout:
            return kIOReturnTimeout;
        default:
            break;
    }
    _Y6_COMMAND_REPLY reply;
    // SCSI status 2 (check condition) carries sense data; every other status replies 0.
    reply.status = done.status == emulator::CommandStatus::CheckCondition ? 2 : 0;
    if (reply.status == 2) reply.sense = done.sense;
    reply.encode(static_cast<std::uint8_t*>(outputStruct));
    *outputStructCnt = _Y6_COMMAND_REPLY::kSize;
    return KERN_SUCCESS;
}

// --- power management ---

IOReturn SimRegistry::IOPMAssertionCreateWithName(const char* type, IOPMAssertionLevel level, const char* name,
                                                  IOPMAssertionID* id) {
    if (!type || !name || !id) return kIOReturnBadArgument;
    // A forced result is returned before an id is used.
    if (assertionResult != kIOReturnSuccess) return assertionResult;
    *id = nextAssertion_++;
    const Assertion& a = assertions_[*id] = Assertion{type, level, name};
    // The hook runs after the assertion is stored, with held true.
    if (assertionHook) assertionHook(a, true);
    return kIOReturnSuccess;
}

IOReturn SimRegistry::IOPMAssertionRelease(IOPMAssertionID id) {
    auto it = assertions_.find(id);
    if (it == assertions_.end()) return kIOReturnBadArgument;
    // Copied before erasing so the hook gets a valid record.
    const Assertion a = it->second;
    assertions_.erase(it);
    if (assertionHook) assertionHook(a, false);
    return kIOReturnSuccess;
}

std::size_t SimRegistry::assertionsOfType(const std::string& type) const {
    return static_cast<std::size_t>(std::count_if(assertions_.begin(), assertions_.end(),
                                                  [&](const auto& a) { return a.second.type == type; }));
}

}  // namespace sim
}  // namespace kvr8::mac
