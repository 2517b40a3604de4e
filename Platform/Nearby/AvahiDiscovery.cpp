/*
 * Announces a service and browses for others of the same type through Avahi, turning its callbacks
 * into found, lost and unavailable reports. Starting creates the client once, then stores the
 * announcement under the poll's lock and publishes and browses; the client's running state
 * triggers the same two steps. A newly browsed entry is counted and resolved, and the resolver's
 * answer becomes a found report. Reports from Avahi's callbacks are posted to the transport
 * executor and dropped there once the discovery is gone.
 */
#include "Platform/Nearby/AvahiDiscovery.h"

#include "Platform/Nearby/TransportExecutor.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

#include <net/if.h>

#include <map>

namespace Tolva::Nearby {

// Avahi's side. Its callbacks run on Avahi's thread with the poll's lock held; everything here but
// `handlers` and `executor` is touched only with that lock.
struct AvahiDiscovery::Poll {
    TransportExecutor* executor = nullptr;
    std::weak_ptr<Handlers> handlers;
    AvahiThreadedPoll* threaded = nullptr;
    AvahiClient* client = nullptr;
    AvahiEntryGroup* group = nullptr;
    AvahiServiceBrowser* browser = nullptr;
    // Set by start and cleared by stop. Both publish and browse check it, so a client that reaches
    // its running state outside that span announces and browses nothing.
    bool announcing = false;
    QByteArray name;
    quint16 port = 0;
    QMap<QString, QString> txt;
    // An instance seen over IPv4 and IPv6 on two interfaces counts 4, and is reported lost only
    // when the fourth entry goes.
    std::map<QString, int> seen; // instance name -> entries on interfaces and protocols

    // Hands a report to the transport thread, where it runs while the discovery lives.
    template <typename Report>
    void deliver(Report report)
    {
        // Captures the weak reference and not this Poll, since the report may run after the Poll
        // is destroyed.
        executor->post([weak = handlers, report = std::move(report)] {
            if (const std::shared_ptr<Handlers> alive = weak.lock())
                report(*alive);
        });
    }

    void unavailable(const char* reason)
    {
        deliver([text = QString::fromUtf8(reason)](Handlers& h) {
            if (h.unavailable)
                h.unavailable(text);
        });
    }

    void publish();
    void browse();
};

namespace {

void groupChanged(AvahiEntryGroup* group, AvahiEntryGroupState state, void* data)
{
    auto* poll = static_cast<AvahiDiscovery::Poll*>(data);
    // A call for a group not stored yet, as during avahi_entry_group_new, is ignored.
    if (group != poll->group)
        return;
    if (state == AVAHI_ENTRY_GROUP_COLLISION) {
        // Another device announces this name: take the next one Avahi proposes ("name #2").
        char* alternative = avahi_alternative_service_name(poll->name.constData());
        poll->name = alternative;
        avahi_free(alternative);
        // Publishing resets the group and adds the service under the new name. The name is kept,
        // so later publishing uses it too until start sets another.
        poll->publish();
    } else if (state == AVAHI_ENTRY_GROUP_FAILURE) {
        poll->unavailable(avahi_strerror(avahi_client_errno(poll->client)));
    }
}

void resolved(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol, AvahiResolverEvent event,
              const char* name, const char*, const char*, const char*, const AvahiAddress* address, uint16_t port,
              AvahiStringList* txt, AvahiLookupResultFlags, void* data)
{
    auto* poll = static_cast<AvahiDiscovery::Poll*>(data);
    // An answer can arrive after its instance was removed or after stop cleared the counts; the
    // count is then not above zero and the answer is dropped.
    if (event == AVAHI_RESOLVER_FOUND && address && poll->seen[QString::fromUtf8(name)] > 0) {
        FoundService service;
        service.name = QString::fromUtf8(name);
        char text[AVAHI_ADDRESS_STR_MAX];
        avahi_address_snprint(text, sizeof text, address);
        service.host = QString::fromLatin1(text);
        char scope[IF_NAMESIZE];
        // A link-local IPv6 address is only usable together with its interface, so fe80::1 seen on
        // eth0 becomes "fe80::1%eth0". If the interface has no name any more, the bare address is
        // kept.
        if (address->proto == AVAHI_PROTO_INET6 && service.host.startsWith(QStringLiteral("fe80"))
            && if_indextoname(static_cast<unsigned>(interface), scope))
            service.host += u'%' + QString::fromLatin1(scope);
        service.port = port;
        for (AvahiStringList* item = txt; item; item = avahi_string_list_get_next(item)) {
            char* key = nullptr;
            char* value = nullptr;
            if (avahi_string_list_get_pair(item, &key, &value, nullptr) == 0) {
                // A key without a value is stored with an empty string, and a repeated key keeps
                // the last value read.
                service.txt.insert(QString::fromUtf8(key), value ? QString::fromUtf8(value) : QString());
                avahi_free(key);
                avahi_free(value);
            }
        }
        poll->deliver([service = std::move(service)](AvahiDiscovery::Handlers& h) {
            if (h.found)
                h.found(service);
        });
    }
    // Freed after its first event, found or not, so a resolver yields at most one report and does
    // not follow later changes.
    avahi_service_resolver_free(resolver);
}

void browsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
             const char* name, const char* type, const char* domain, AvahiLookupResultFlags flags, void* data)
{
    auto* poll = static_cast<AvahiDiscovery::Poll*>(data);
    switch (event) {
    case AVAHI_BROWSER_NEW:
        // The program's own announcement is not counted, so it is neither resolved nor reported.
        if (flags & AVAHI_LOOKUP_RESULT_OUR_OWN)
            return;
        // Counted before resolving, because the answer is only accepted for a count above zero;
        // the count is taken back when no resolver can be made.
        ++poll->seen[QString::fromUtf8(name)];
        if (!avahi_service_resolver_new(poll->client, interface, protocol, name, type, domain, AVAHI_PROTO_UNSPEC,
                                        AvahiLookupFlags(0), resolved, poll))
            --poll->seen[QString::fromUtf8(name)];
        return;
    case AVAHI_BROWSER_REMOVE: {
        const auto found = poll->seen.find(QString::fromUtf8(name));
        // With two entries, the first removal leaves 1 and stops here; the second leaves 0 and
        // goes on to the report. An unknown name has nothing to count down.
        if (found == poll->seen.end() || --found->second > 0)
            return;
        poll->seen.erase(found);
        poll->deliver([lost = QString::fromUtf8(name)](AvahiDiscovery::Handlers& h) {
            if (h.lost)
                h.lost(lost);
        });
        return;
    }
    case AVAHI_BROWSER_FAILURE:
        poll->unavailable(avahi_strerror(avahi_client_errno(poll->client)));
        return;
    case AVAHI_BROWSER_ALL_FOR_NOW:
    case AVAHI_BROWSER_CACHE_EXHAUSTED:
        return;
    }
}

void clientChanged(AvahiClient* client, AvahiClientState state, void* data)
{
    auto* poll = static_cast<AvahiDiscovery::Poll*>(data);
    poll->client = client; // the first call can come before avahi_client_new returns
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
        // The state can be reached again after a collision or registration, when the group was
        // reset, so the service is added anew; browse keeps a browser that already exists.
        poll->publish();
        poll->browse();
        return;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
        // The host's name is not settled in these states, so the service is withdrawn until the
        // client runs again.
        if (poll->group)
            avahi_entry_group_reset(poll->group);
        return;
    case AVAHI_CLIENT_FAILURE:
        poll->unavailable(avahi_strerror(avahi_client_errno(client)));
        return;
    case AVAHI_CLIENT_CONNECTING:
        return;
    }
}

} // namespace

// Can be called in any client state: it does nothing until the client runs, and clientChanged
// calls it again then. Needs the poll's lock, or a call from an Avahi callback, which holds it.
void AvahiDiscovery::Poll::publish()
{
    if (!client || avahi_client_get_state(client) != AVAHI_CLIENT_S_RUNNING)
        return;
    // The group is reused. Emptying it first keeps the service from being added twice, and doing
    // so before the check below withdraws an old announcement as well.
    if (group)
        avahi_entry_group_reset(group);
    if (!announcing)
        return;
    if (!group)
        group = avahi_entry_group_new(client, groupChanged, this);
    if (!group)
        return unavailable(avahi_strerror(avahi_client_errno(client)));
    // A null list is Avahi's empty one, so no entries means no TXT data; each added pair returns
    // the new head.
    AvahiStringList* record = nullptr;
    for (auto entry = txt.cbegin(); entry != txt.cend(); ++entry)
        record = avahi_string_list_add_pair(record, entry.key().toUtf8().constData(), entry.value().toUtf8().constData());
    const int error = avahi_entry_group_add_service_strlst(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                           AvahiPublishFlags(0), name.constData(), serviceType, nullptr,
                                                           nullptr, port, record);
    avahi_string_list_free(record);
    // A collision known at once comes back as an error and not through the callback, so it is sent
    // the same way: a new name is taken and publish runs again.
    if (error == AVAHI_ERR_COLLISION)
        return groupChanged(group, AVAHI_ENTRY_GROUP_COLLISION, this);
    if (error < 0 || avahi_entry_group_commit(group) < 0)
        unavailable(avahi_strerror(error < 0 ? error : avahi_client_errno(client)));
}

void AvahiDiscovery::Poll::browse()
{
    // One browser at a time: a repeated start keeps the running one and its counts.
    if (browser || !announcing || !client)
        return;
    browser = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, serviceType, nullptr,
                                        AvahiLookupFlags(0), browsed, this);
    if (!browser)
        unavailable(avahi_strerror(avahi_client_errno(client)));
}

AvahiDiscovery::AvahiDiscovery(TransportExecutor& executor, Handlers handlers)
    : executor_(executor), handlers_(std::make_shared<Handlers>(std::move(handlers)))
{
}

AvahiDiscovery::~AvahiDiscovery()
{
    handlers_.reset(); // reports still on their way find nobody
    if (!poll_)
        return;
    // The order matters: stopping the thread first means no callback runs during the teardown, and
    // the poll goes last because the client uses it until it is freed.
    if (poll_->threaded)
        avahi_threaded_poll_stop(poll_->threaded);
    if (poll_->client)
        avahi_client_free(poll_->client); // frees the group, browser and resolvers with it
    if (poll_->threaded)
        avahi_threaded_poll_free(poll_->threaded);
}

void AvahiDiscovery::start(const QString& name, quint16 port, const QMap<QString, QString>& txt)
{
    TOLVA_ASSERT_ON(executor_);
    // Only the first start, or one after a failure, creates the client; later ones just replace
    // the announcement.
    if (!poll_) {
        poll_ = std::make_unique<Poll>();
        poll_->executor = &executor_;
        poll_->handlers = handlers_;
        poll_->threaded = avahi_threaded_poll_new();
        int error = AVAHI_ERR_NO_MEMORY;
        // Without a daemon this fails at once; its callback may have seen the client it then freed.
        poll_->client = poll_->threaded ? avahi_client_new(avahi_threaded_poll_get(poll_->threaded), AvahiClientFlags(0),
                                                           clientChanged, poll_.get(), &error)
                                        : nullptr;
        if (!poll_->client) {
            const QString reason = QString::fromUtf8(avahi_strerror(error));
            if (poll_->threaded)
                avahi_threaded_poll_free(poll_->threaded);
            // Dropped so that the next start tries again from the beginning.
            poll_.reset();
            // Called directly, as this already runs on the executor's thread.
            if (handlers_->unavailable)
                handlers_->unavailable(reason);
            return;
        }
        // Started only after the client exists, so callbacks made during its creation ran on this
        // thread and needed no lock.
        avahi_threaded_poll_start(poll_->threaded);
    }
    avahi_threaded_poll_lock(poll_->threaded);
    poll_->name = name.toUtf8();
    poll_->port = port;
    poll_->txt = txt;
    poll_->announcing = true;
    // If the client was running before the announcement was stored, its callback did nothing, and
    // these calls make up for it.
    poll_->publish();
    poll_->browse();
    avahi_threaded_poll_unlock(poll_->threaded);
}

// Withdraws the announcement and ends browsing but keeps the client and thread for the next start.
// No lost reports are sent for the instances found so far.
void AvahiDiscovery::stop()
{
    TOLVA_ASSERT_ON(executor_);
    if (!poll_)
        return;
    avahi_threaded_poll_lock(poll_->threaded);
    poll_->announcing = false;
    if (poll_->group)
        avahi_entry_group_reset(poll_->group);
    if (poll_->browser) {
        avahi_service_browser_free(poll_->browser);
        poll_->browser = nullptr;
    }
    // Cleared with the browser, since a new one reports the present entries afresh and old counts
    // would add to them.
    poll_->seen.clear();
    avahi_threaded_poll_unlock(poll_->threaded);
}

} // namespace Tolva::Nearby
