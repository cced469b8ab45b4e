#ifndef HEKT_AUTOMATION_IAUTOMATIONUPDATEGATEWAY_H
#define HEKT_AUTOMATION_IAUTOMATIONUPDATEGATEWAY_H

// The two sides of the platform's update service. A gateway
// (IUpdateGateway, extended by IAutomationUpdateGateway) takes
// subscriptions to database paths, requests and uploads; a subscriber
// (IUpdateGatewaySubscriber, extended by IAutomationSubscriber) hears every
// change as a callback, batch by batch:
//   AutomationUpdateBatchBeginning, AutomationEntryUpdated and the node
//   index calls, then AutomationUpdateBatchEnding.
// Callers may rely on:
//  - A subscriber built with a gateway registers with it, and unregisters
//    when destroyed unless the gateway has shut down first (which clears
//    the subscriber's pointer).
//  - Requests go through GetAutomationGateway(), never null: without a
//    gateway it is the process-wide null gateway, which answers every status
//    operation with -1, every bool operation with false, and ignores the rest.
//  - Gateways do not own subscribers, and subscribers do not own gateways.
// Nothing is synchronised: a gateway and its subscribers belong to one thread.

#include "message/Message.h"
#include "regex/QueryFilter.h"
#include "util/MorvelTypes.h"
#include "util/Queue.h"
#include "util/RefCount.h"
#include "util/String.h"

namespace hekt {

using morvel::int32;
using morvel::uint32;

class ControlPointAddress;
class IAutomationSubscriber;
class IAutomationUpdateGateway;

typedef morvel::ConstRef<morvel::QueryFilter> ConstQueryFilterRef;

class IAccessPolicyProvider
{
public:
  virtual ~IAccessPolicyProvider() {}
  virtual bool IsAccessAllowed(int32 /*value*/, const ControlPointAddress * /*address*/) const { return true; }
};

class IUpdateGatewaySubscriber
{
public:
  virtual ~IUpdateGatewaySubscriber() {}
  virtual int MiscMessageReceivedFromGateway(const morvel::Ref<morvel::Message> & /*msg*/) { return -1; }
};

class IUpdateGateway : public morvel::RefCountable, public IAccessPolicyProvider
{
public:
  IUpdateGateway() {}
  virtual ~IUpdateGateway() {}

  virtual void BeginGatewayOperationBatch(const char * /*batchName*/) {}
  virtual void EndGatewayOperationBatch(const char * /*batchName*/) {}
  virtual int SendMessageToGateway(const morvel::Ref<morvel::Message> &msg, IUpdateGatewaySubscriber *subscriber) = 0;
  virtual void BeginGatewayMessageReceivedBatch() {}
  virtual void EndGatewayMessageReceivedBatch() {}
  virtual void GatewayShutdown() = 0;
  virtual bool IsConnected() const = 0;

private:
  morvel::String _gatewayText;
};

class IAutomationUpdateGateway : public IUpdateGateway
{
public:
  virtual int AddAutomationSubscription(const morvel::String &path, const ConstQueryFilterRef &filter,
                                        IAutomationSubscriber *subscriber, bool flag) = 0;
  virtual int RemoveAutomationSubscription(const morvel::String &path, const ConstQueryFilterRef &filter,
                                           IAutomationSubscriber *subscriber) = 0;
  virtual int RemoveAllAutomationSubscriptions(IAutomationSubscriber *subscriber) = 0;
  virtual int RequestAutomationNodeValues(const morvel::String &path, const ConstQueryFilterRef &filter) = 0;
  virtual int RequestAutomationNodeSubtrees(const morvel::Queue<morvel::String> &paths,
                                            const morvel::Queue<ConstQueryFilterRef> &filters,
                                            const morvel::String &tag, uint32 value,
                                            IAutomationSubscriber *subscriber) = 0;
  virtual int CancelAutomationNodeSubtreesRequest(const morvel::String &tag, IAutomationSubscriber *subscriber) = 0;
  virtual int UploadAutomationNodeValues(const morvel::String &path, const morvel::Ref<morvel::Message> &values) = 0;
  virtual int UploadAutomationNodeValue(const morvel::String &path, const morvel::Ref<morvel::Message> &value,
                                        IAutomationSubscriber *subscriber, uint32 flags, const char *before,
                                        const char *after) = 0;
  virtual int UpdateLastInsertedNodes(const morvel::Ref<morvel::Message> &nodes) = 0;
  virtual int MoveIndexEntry(const morvel::String &path, const char *before) = 0;
  virtual int PingServer(const morvel::String &tag, bool flag, IAutomationSubscriber *subscriber) = 0;
  virtual int SetSubscriberWantsStatusUpdates(bool wants, IAutomationSubscriber *subscriber) = 0;
  virtual void RegisterSubscriber(IAutomationSubscriber *subscriber) = 0;
  virtual bool IsRegisteredSubscriber(const IAutomationSubscriber *subscriber) const = 0;
  virtual void UnregisterSubscriber(IAutomationSubscriber *subscriber) = 0;
};

class IAutomationSubscriber : public IUpdateGatewaySubscriber
{
public:
  // Registers with the gateway when it is not null.
  explicit IAutomationSubscriber(IAutomationUpdateGateway *optGateway);
  // Unregisters from the gateway when one is still set.
  virtual ~IAutomationSubscriber();

  IAutomationSubscriber(const IAutomationSubscriber &) = delete;
  IAutomationSubscriber &operator=(const IAutomationSubscriber &) = delete;

  virtual void AutomationUpdateBatchBeginning() {}
  // msg is the entry's new content; a null reference means it was removed.
  virtual void AutomationEntryUpdated(const morvel::String & /*path*/, const morvel::ConstRef<morvel::Message> & /*msg*/) {}
  virtual void AutomationNodesRequestReturned(const morvel::String & /*path*/,
                                              const morvel::ConstRef<morvel::Message> & /*msg*/)
  {
  }
  virtual void AutomationUpdateBatchEnding() {}
  virtual void AutomationGatewayConnectionStateChanged() {}
  // The gateway is going away: it is forgotten, so nothing reaches it again.
  virtual void AutomationGatewayShuttingDown() { _gateway = nullptr; }
  virtual void NodeIndexCleared(const morvel::String & /*path*/) {}
  virtual void NodeIndexEntryInserted(const morvel::String & /*path*/, uint32 /*position*/, const morvel::String & /*key*/) {}
  virtual void NodeIndexEntryRemoved(const morvel::String & /*path*/, uint32 /*position*/, const morvel::String & /*key*/) {}
  virtual void ServerPonged(const morvel::String & /*tag*/) {}
  virtual void StatusUpdateReceived(const morvel::Ref<morvel::Message> & /*status*/) {}
  virtual void AccessPoliciesChanged() {}

  // True when a gateway is set and it is not the null gateway.
  bool IsAutomationGatewayValid() const;
  // The gateway for requests: the one set, or the null gateway.
  IAutomationUpdateGateway *GetAutomationGateway() const;

protected:
  // The gateway as set (null: none); not owned.
  IAutomationUpdateGateway *GetRawAutomationGateway() const { return _gateway; }

private:
  IAutomationUpdateGateway *_gateway;
};

// The process-wide null gateway, made on the first call (safe from any
// thread) and destroyed at exit.
IAutomationUpdateGateway *GetDummyAutomationGateway();

}  // namespace hekt

#endif
