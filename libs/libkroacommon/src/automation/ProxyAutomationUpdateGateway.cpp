/*
 * Forwards each gateway operation to the gateway this proxy follows as a subscriber, and hands the
 * target's answer back unchanged. Every method calls Target() again on each call, so a target that
 * stops being valid between two calls is not reached after that. With no valid target, int methods
 * return the error code given at construction, bool queries return false, and void methods do
 * nothing. GetDummyAutomationGateway() supplies one shared proxy that never has a target.
 */
#include "automation/ProxyAutomationUpdateGateway.h"

namespace hekt {

void ProxyAutomationUpdateGateway::BeginGatewayOperationBatch(const char *batchName)
{
  // Begin and End each look up the target separately, so if the target becomes invalid between
  // them, only one of the pair reaches it.
  if (IAutomationUpdateGateway *target = Target()) target->BeginGatewayOperationBatch(batchName);
}

void ProxyAutomationUpdateGateway::EndGatewayOperationBatch(const char *batchName)
{
  if (IAutomationUpdateGateway *target = Target()) target->EndGatewayOperationBatch(batchName);
}

int ProxyAutomationUpdateGateway::SendMessageToGateway(const morvel::Ref<morvel::Message> &msg,
                                                       IUpdateGatewaySubscriber *subscriber)
{
  IAutomationUpdateGateway *target = Target();
  // The caller's subscriber is passed on as it is; the target sees that subscriber, not the proxy.
  return target ? target->SendMessageToGateway(msg, subscriber) : _errorCode;
}

void ProxyAutomationUpdateGateway::GatewayShutdown()
{
  // Nothing is cleared here, so the proxy still follows the same target after forwarding the
  // shutdown.
  if (IAutomationUpdateGateway *target = Target()) target->GatewayShutdown();
}

bool ProxyAutomationUpdateGateway::IsConnected() const
{
  IAutomationUpdateGateway *target = Target();
  // False means either that the target is disconnected or that there is no target; callers cannot
  // tell these apart.
  return target ? target->IsConnected() : false;
}

int ProxyAutomationUpdateGateway::AddAutomationSubscription(const morvel::String &path,
                                                            const ConstQueryFilterRef &filter,
                                                            IAutomationSubscriber *subscriber, bool flag)
{
  IAutomationUpdateGateway *target = Target();
  // The stored code is returned as it is; for example, the dummy proxy built with -1 answers -1
  // here.
  return target ? target->AddAutomationSubscription(path, filter, subscriber, flag) : _errorCode;
}

int ProxyAutomationUpdateGateway::RemoveAutomationSubscription(const morvel::String &path,
                                                               const ConstQueryFilterRef &filter,
                                                               IAutomationSubscriber *subscriber)
{
  IAutomationUpdateGateway *target = Target();
  return target ? target->RemoveAutomationSubscription(path, filter, subscriber) : _errorCode;
}

int ProxyAutomationUpdateGateway::RemoveAllAutomationSubscriptions(IAutomationSubscriber *subscriber)
{
  IAutomationUpdateGateway *target = Target();
  return target ? target->RemoveAllAutomationSubscriptions(subscriber) : _errorCode;
}

int ProxyAutomationUpdateGateway::RequestAutomationNodeValues(const morvel::String &path,
                                                              const ConstQueryFilterRef &filter)
{
  IAutomationUpdateGateway *target = Target();
  return target ? target->RequestAutomationNodeValues(path, filter) : _errorCode;
}

int ProxyAutomationUpdateGateway::RequestAutomationNodeSubtrees(const morvel::Queue<morvel::String> &paths,
                                                                const morvel::Queue<ConstQueryFilterRef> &filters,
                                                                const morvel::String &tag, uint32 value,
                                                                IAutomationSubscriber *subscriber)
{
  IAutomationUpdateGateway *target = Target();
  // The tag reaches the target unchanged, so a later CancelAutomationNodeSubtreesRequest through
  // the same proxy names the same request the target saw.
  return target ? target->RequestAutomationNodeSubtrees(paths, filters, tag, value, subscriber) : _errorCode;
}

int ProxyAutomationUpdateGateway::CancelAutomationNodeSubtreesRequest(const morvel::String &tag,
                                                                      IAutomationSubscriber *subscriber)
{
  IAutomationUpdateGateway *target = Target();
  return target ? target->CancelAutomationNodeSubtreesRequest(tag, subscriber) : _errorCode;
}

int ProxyAutomationUpdateGateway::UploadAutomationNodeValues(const morvel::String &path,
                                                             const morvel::Ref<morvel::Message> &values)
{
  IAutomationUpdateGateway *target = Target();
  return target ? target->UploadAutomationNodeValues(path, values) : _errorCode;
}

int ProxyAutomationUpdateGateway::UploadAutomationNodeValue(const morvel::String &path,
                                                            const morvel::Ref<morvel::Message> &value,
                                                            IAutomationSubscriber *subscriber, uint32 flags,
                                                            const char *before, const char *after)
{
  IAutomationUpdateGateway *target = Target();
  // before and after are handed on as the same pointers, null included; the proxy never reads them
  // itself.
  return target ? target->UploadAutomationNodeValue(path, value, subscriber, flags, before, after) : _errorCode;
}

int ProxyAutomationUpdateGateway::UpdateLastInsertedNodes(const morvel::Ref<morvel::Message> &nodes)
{
  IAutomationUpdateGateway *target = Target();
  return target ? target->UpdateLastInsertedNodes(nodes) : _errorCode;
}

int ProxyAutomationUpdateGateway::MoveIndexEntry(const morvel::String &path, const char *before)
{
  IAutomationUpdateGateway *target = Target();
  return target ? target->MoveIndexEntry(path, before) : _errorCode;
}

int ProxyAutomationUpdateGateway::PingServer(const morvel::String &tag, bool flag, IAutomationSubscriber *subscriber)
{
  IAutomationUpdateGateway *target = Target();
  return target ? target->PingServer(tag, flag, subscriber) : _errorCode;
}

int ProxyAutomationUpdateGateway::SetSubscriberWantsStatusUpdates(bool wants, IAutomationSubscriber *subscriber)
{
  IAutomationUpdateGateway *target = Target();
  return target ? target->SetSubscriberWantsStatusUpdates(wants, subscriber) : _errorCode;
}

void ProxyAutomationUpdateGateway::RegisterSubscriber(IAutomationSubscriber *subscriber)
{
  // With no target the registration is dropped, so IsRegisteredSubscriber() then answers false for
  // this subscriber.
  if (IAutomationUpdateGateway *target = Target()) target->RegisterSubscriber(subscriber);
}

bool ProxyAutomationUpdateGateway::IsRegisteredSubscriber(const IAutomationSubscriber *subscriber) const
{
  IAutomationUpdateGateway *target = Target();
  return target ? target->IsRegisteredSubscriber(subscriber) : false;
}

void ProxyAutomationUpdateGateway::UnregisterSubscriber(IAutomationSubscriber *subscriber)
{
  if (IAutomationUpdateGateway *target = Target()) target->UnregisterSubscriber(subscriber);
}

IAutomationUpdateGateway *GetDummyAutomationGateway()
{
  // Built once on the first call, with error code -1 and no target, and kept until program exit;
  // all callers share this object, so each int call through it returns -1 and each bool query
  // returns false.
  static ProxyAutomationUpdateGateway dummy(-1);
  return &dummy;
}

}  // namespace hekt
