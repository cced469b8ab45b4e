// A gateway that records every call it gets as one line of text and
// answers status calls with 0, or with -1 for a subscription path listed in
// failingPaths.
#ifndef TESTS_KROACOMMON_RECORDINGGATEWAY_H
#define TESTS_KROACOMMON_RECORDINGGATEWAY_H

#include <set>
#include <string>
#include <vector>

#include "automation/IAutomationUpdateGateway.h"

namespace hekt {
namespace test {

class RecordingGateway : public IAutomationUpdateGateway
{
public:
  // One entry per call, in call order: the operation name, then its recorded arguments separated
  // by spaces.
  std::vector<std::string> calls;
  // Only AddAutomationSubscription consults this set; a subscription to a listed path returns -1
  // instead of status.
  std::set<std::string> failingPaths;
  // Every status call returns this value, apart from a failing subscription.
  int status = 0;
  bool connected = true;

  void BeginGatewayOperationBatch(const char *name) override { Record("begin batch", name); }
  void EndGatewayOperationBatch(const char *name) override { Record("end batch", name); }
  int SendMessageToGateway(const morvel::Ref<morvel::Message> &msg, IUpdateGatewaySubscriber *) override
  {
    // Logs the message's what code, or 0 for a null reference.
    return Record("send", std::to_string(msg.IsNull() ? 0 : msg->what));
  }
  void GatewayShutdown() override { Record("shutdown"); }
  bool IsConnected() const override { return connected; }
  int AddAutomationSubscription(const morvel::String &path, const ConstQueryFilterRef &, IAutomationSubscriber *,
                                bool flag) override
  {
    Record("subscribe", std::string(path.Cstr()) + (flag ? " true" : " false"));
    // The call is logged before the failing-path check, so a failed subscription still appears in
    // calls.
    return failingPaths.count(path.Cstr()) ? -1 : status;
  }
  int RemoveAutomationSubscription(const morvel::String &path, const ConstQueryFilterRef &,
                                   IAutomationSubscriber *) override
  {
    return Record("unsubscribe", path.Cstr());
  }
  int RemoveAllAutomationSubscriptions(IAutomationSubscriber *) override { return Record("unsubscribe all"); }
  int RequestAutomationNodeValues(const morvel::String &path, const ConstQueryFilterRef &) override
  {
    return Record("request values", path.Cstr());
  }
  int RequestAutomationNodeSubtrees(const morvel::Queue<morvel::String> &paths,
                                    const morvel::Queue<ConstQueryFilterRef> &, const morvel::String &tag,
                                    uint32 value, IAutomationSubscriber *) override
  {
    // Logs the number of paths, the tag and the value; the filters are ignored.
    return Record("request subtrees",
                  std::to_string(paths.GetNumItems()) + " " + tag.Cstr() + " " + std::to_string(value));
  }
  int CancelAutomationNodeSubtreesRequest(const morvel::String &tag, IAutomationSubscriber *) override
  {
    return Record("cancel", tag.Cstr());
  }
  int UploadAutomationNodeValues(const morvel::String &path, const morvel::Ref<morvel::Message> &) override
  {
    return Record("upload values", path.Cstr());
  }
  int UploadAutomationNodeValue(const morvel::String &path, const morvel::Ref<morvel::Message> &,
                                IAutomationSubscriber *, uint32 flags, const char *before, const char *after) override
  {
    // before and after are appended to a std::string, so both must be non-null.
    return Record("upload value", std::string(path.Cstr()) + " " + std::to_string(flags) + " " + before + " " + after);
  }
  int UpdateLastInsertedNodes(const morvel::Ref<morvel::Message> &) override { return Record("last inserted"); }
  int MoveIndexEntry(const morvel::String &path, const char *before) override
  {
    return Record("move", std::string(path.Cstr()) + " " + before);
  }
  int PingServer(const morvel::String &tag, bool, IAutomationSubscriber *) override { return Record("ping", tag.Cstr()); }
  int SetSubscriberWantsStatusUpdates(bool wants, IAutomationSubscriber *) override
  {
    return Record("status updates", wants ? "true" : "false");
  }
  void RegisterSubscriber(IAutomationSubscriber *subscriber) override
  {
    // Each call logs "register", but the set keeps a subscriber only once, so registering twice
    // gives two log entries and one member.
    Record("register");
    registered.insert(subscriber);
  }
  bool IsRegisteredSubscriber(const IAutomationSubscriber *subscriber) const override
  {
    return registered.count(subscriber) > 0;
  }
  void UnregisterSubscriber(IAutomationSubscriber *subscriber) override
  {
    Record("unregister");
    registered.erase(subscriber);
  }

  // Left public so tests can inspect who is registered.
  std::set<const IAutomationSubscriber *> registered;

private:
  // Logs "what arg", or just "what" when arg is null. It returns status so each status call can
  // return its result directly.
  int Record(const std::string &what, const char *arg = nullptr)
  {
    calls.push_back(arg ? what + " " + arg : what);
    return status;
  }
  // Lets std::string arguments share the same logging path.
  int Record(const std::string &what, const std::string &arg) { return Record(what, arg.c_str()); }
};

}  // namespace test
}  // namespace hekt

#endif
