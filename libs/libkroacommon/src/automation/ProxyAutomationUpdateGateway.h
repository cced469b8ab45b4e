#ifndef HEKT_AUTOMATION_PROXYAUTOMATIONUPDATEGATEWAY_H
#define HEKT_AUTOMATION_PROXYAUTOMATIONUPDATEGATEWAY_H

// A gateway that forwards every operation to a target gateway, which it
// follows as a subscriber. Callers may rely on:
//  - While the target is set and is not the null gateway, every operation
//    but the two message-received batch calls and IsAccessAllowed() goes to
//    the target with its arguments and gives the target's answer.
//  - Otherwise status operations give the error code the proxy was built
//    with, bool operations false, and the others do nothing.
//  - GatewayShutdown() is forwarded and keeps the target; the target's own
//    AutomationGatewayShuttingDown() call clears it for good, after which
//    the proxy no longer unregisters from it either.

#include "automation/IAutomationUpdateGateway.h"

namespace hekt {

class ProxyAutomationUpdateGateway : public IAutomationUpdateGateway, public IAutomationSubscriber
{
public:
  explicit ProxyAutomationUpdateGateway(int32 errorCode) : IAutomationSubscriber(nullptr), _errorCode(errorCode) {}
  // Registers with the target when it is not null.
  ProxyAutomationUpdateGateway(IAutomationUpdateGateway *optTarget, int32 errorCode)
    : IAutomationSubscriber(optTarget), _errorCode(errorCode)
  {
  }
  virtual ~ProxyAutomationUpdateGateway() {}

  virtual void BeginGatewayOperationBatch(const char *batchName);
  virtual void EndGatewayOperationBatch(const char *batchName);
  virtual int SendMessageToGateway(const morvel::Ref<morvel::Message> &msg, IUpdateGatewaySubscriber *subscriber);
  virtual void GatewayShutdown();
  virtual bool IsConnected() const;

  virtual int AddAutomationSubscription(const morvel::String &path, const ConstQueryFilterRef &filter,
                                        IAutomationSubscriber *subscriber, bool flag);
  virtual int RemoveAutomationSubscription(const morvel::String &path, const ConstQueryFilterRef &filter,
                                           IAutomationSubscriber *subscriber);
  virtual int RemoveAllAutomationSubscriptions(IAutomationSubscriber *subscriber);
  virtual int RequestAutomationNodeValues(const morvel::String &path, const ConstQueryFilterRef &filter);
  virtual int RequestAutomationNodeSubtrees(const morvel::Queue<morvel::String> &paths,
                                            const morvel::Queue<ConstQueryFilterRef> &filters,
                                            const morvel::String &tag, uint32 value, IAutomationSubscriber *subscriber);
  virtual int CancelAutomationNodeSubtreesRequest(const morvel::String &tag, IAutomationSubscriber *subscriber);
  virtual int UploadAutomationNodeValues(const morvel::String &path, const morvel::Ref<morvel::Message> &values);
  virtual int UploadAutomationNodeValue(const morvel::String &path, const morvel::Ref<morvel::Message> &value,
                                        IAutomationSubscriber *subscriber, uint32 flags, const char *before,
                                        const char *after);
  virtual int UpdateLastInsertedNodes(const morvel::Ref<morvel::Message> &nodes);
  virtual int MoveIndexEntry(const morvel::String &path, const char *before);
  virtual int PingServer(const morvel::String &tag, bool flag, IAutomationSubscriber *subscriber);
  virtual int SetSubscriberWantsStatusUpdates(bool wants, IAutomationSubscriber *subscriber);
  virtual void RegisterSubscriber(IAutomationSubscriber *subscriber);
  virtual bool IsRegisteredSubscriber(const IAutomationSubscriber *subscriber) const;
  virtual void UnregisterSubscriber(IAutomationSubscriber *subscriber);

  // What status operations answer while there is no target to ask.
  int32 GetErrorCode() const { return _errorCode; }

private:
  // The target when forwarding is allowed, else null.
  IAutomationUpdateGateway *Target() const { return IsAutomationGatewayValid() ? GetRawAutomationGateway() : nullptr; }

  int32 _errorCode;
};

}  // namespace hekt

#endif
