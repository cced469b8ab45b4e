/*
 * Tests the dummy gateway that a subscriber without a gateway falls back to, and
 * ProxyAutomationUpdateGateway, which forwards calls to a target gateway or answers with its own
 * error code. CallEveryStatusOperation makes each int-returning gateway call once, so a test can
 * check all status codes together. A RecordingGateway serves as the target, and its call log shows
 * which calls the proxy passed on and in what order. A proxy logs "register" on the target when it
 * is built and "unregister" when it is destroyed, and the target's shutting-down callback drops
 * the link.
 */
#include <gtest/gtest.h>

#include <thread>

#include "RecordingGateway.h"
#include "automation/ProxyAutomationUpdateGateway.h"

using namespace hekt;
using namespace hekt::test;

namespace {

typedef std::vector<std::string> Calls;

// A subscriber that overrides nothing.
class PlainSubscriber : public IAutomationSubscriber
{
public:
  explicit PlainSubscriber(IAutomationUpdateGateway *gateway) : IAutomationSubscriber(gateway) {}
};

// Every status operation of a gateway, called once with fixed arguments.
std::vector<int> CallEveryStatusOperation(IAutomationUpdateGateway &g)
{
  const morvel::String path("default/maps/0");
  const ConstQueryFilterRef none;
  const morvel::Ref<morvel::Message> msg(new morvel::Message(7));
  morvel::Queue<morvel::String> paths;
  paths.AddTail(path);
  return {
    g.SendMessageToGateway(msg, nullptr),
    g.AddAutomationSubscription(path, none, nullptr, true),
    g.RemoveAutomationSubscription(path, none, nullptr),
    g.RemoveAllAutomationSubscriptions(nullptr),
    g.RequestAutomationNodeValues(path, none),
    g.RequestAutomationNodeSubtrees(paths, morvel::Queue<ConstQueryFilterRef>(), "tag", 9, nullptr),
    g.CancelAutomationNodeSubtreesRequest("tag", nullptr),
    g.UploadAutomationNodeValues(path, msg),
    g.UploadAutomationNodeValue(path, msg, nullptr, 3, "a", "b"),
    g.UpdateLastInsertedNodes(msg),
    g.MoveIndexEntry(path, "I4"),
    g.PingServer("p", true, nullptr),
    g.SetSubscriberWantsStatusUpdates(true, nullptr),
  };
}

}  // namespace

TEST(ProxyAutomationUpdateGatewayTest, SubscribersWithoutAGatewayReachTheNullGateway)
{
  PlainSubscriber subscriber(nullptr);
  // A subscriber built with null reports an invalid gateway, yet GetAutomationGateway hands back
  // the shared dummy rather than null.
  EXPECT_FALSE(subscriber.IsAutomationGatewayValid());
  IAutomationUpdateGateway *gateway = subscriber.GetAutomationGateway();
  ASSERT_EQ(GetDummyAutomationGateway(), gateway);
  // The dummy fails every status call with -1 and accepts register and shutdown calls without any
  // visible effect.
  for (int status : CallEveryStatusOperation(*gateway)) EXPECT_EQ(-1, status);
  EXPECT_FALSE(gateway->IsConnected());
  EXPECT_FALSE(gateway->IsRegisteredSubscriber(&subscriber));
  gateway->RegisterSubscriber(&subscriber);
  gateway->GatewayShutdown();
  EXPECT_TRUE(gateway->IsAccessAllowed(0, nullptr));
  EXPECT_EQ(-1, subscriber.MiscMessageReceivedFromGateway(morvel::Ref<morvel::Message>()));
}

TEST(ProxyAutomationUpdateGatewayTest, TheNullGatewayIsBuiltOnceForEveryThread)
{
  IAutomationUpdateGateway *seen[4] = {};
  std::thread threads[4];
  // Four threads fetch the dummy at the same time; each must see the same pointer as the main
  // thread.
  for (int i = 0; i < 4; i++) threads[i] = std::thread([&seen, i] { seen[i] = GetDummyAutomationGateway(); });
  for (std::thread &t : threads) t.join();
  for (IAutomationUpdateGateway *g : seen) EXPECT_EQ(GetDummyAutomationGateway(), g);
}

TEST(ProxyAutomationUpdateGatewayTest, AProxyForwardsEverythingToItsTarget)
{
  RecordingGateway target;
  // A status of 3 tells forwarded results apart from 0 and from the proxy's error code 5.
  target.status = 3;
  {
    ProxyAutomationUpdateGateway proxy(&target, 5);
    EXPECT_EQ(Calls{"register"}, target.calls);
    EXPECT_TRUE(proxy.IsAutomationGatewayValid());
    // Clears the constructor's "register" entry so the log below holds only the calls made in this
    // block.
    target.calls.clear();

    for (int status : CallEveryStatusOperation(proxy)) EXPECT_EQ(3, status);
    proxy.BeginGatewayOperationBatch("b");
    proxy.EndGatewayOperationBatch("b");
    PlainSubscriber other(nullptr);
    proxy.RegisterSubscriber(&other);
    EXPECT_TRUE(proxy.IsRegisteredSubscriber(&other));
    proxy.UnregisterSubscriber(&other);
    EXPECT_TRUE(proxy.IsConnected());
    target.connected = false;
    EXPECT_FALSE(proxy.IsConnected());
    // These keep their defaults.
    proxy.BeginGatewayMessageReceivedBatch();
    proxy.EndGatewayMessageReceivedBatch();
    EXPECT_TRUE(proxy.IsAccessAllowed(1, nullptr));

    // The log keeps call order. "request subtrees 1 tag 9" records one path, the tag and the value
    // 9.
    EXPECT_EQ((Calls{"send 7", "subscribe default/maps/0 true", "unsubscribe default/maps/0", "unsubscribe all",
                     "request values default/maps/0", "request subtrees 1 tag 9", "cancel tag",
                     "upload values default/maps/0", "upload value default/maps/0 3 a b", "last inserted",
                     "move default/maps/0 I4", "ping p", "status updates true", "begin batch b", "end batch b",
                     "register", "unregister"}),
              target.calls);
    target.calls.clear();
  }
  // Leaving the block destroys the proxy, which sends only "unregister" to the target.
  EXPECT_EQ(Calls{"unregister"}, target.calls);
}

TEST(ProxyAutomationUpdateGatewayTest, WithoutAValidTargetTheErrorCodeAnswers)
{
  // A proxy built with no target answers every status call with its error code and reports that it
  // is not connected.
  ProxyAutomationUpdateGateway alone(5);
  EXPECT_EQ(5, alone.AddAutomationSubscription("x", ConstQueryFilterRef(), nullptr, false));
  EXPECT_FALSE(alone.IsConnected());
  for (int status : CallEveryStatusOperation(alone)) EXPECT_EQ(5, status);

  // A proxy given the dummy gateway treats it as no target: it reports invalid and answers with 6.
  ProxyAutomationUpdateGateway onNull(GetDummyAutomationGateway(), 6);
  EXPECT_FALSE(onNull.IsAutomationGatewayValid());
  EXPECT_EQ(GetDummyAutomationGateway(), onNull.GetAutomationGateway());
  for (int status : CallEveryStatusOperation(onNull)) EXPECT_EQ(6, status);
}

TEST(ProxyAutomationUpdateGatewayTest, ShutdownIsForwardedAndTheTargetsCallEndsTheLink)
{
  RecordingGateway target;
  {
    ProxyAutomationUpdateGateway proxy(&target, 5);
    // GatewayShutdown is forwarded to the target, but the proxy keeps the target.
    proxy.GatewayShutdown();
    EXPECT_TRUE(proxy.IsAutomationGatewayValid());  // the target is kept
    proxy.AutomationGatewayShuttingDown();          // as the target would call it
    EXPECT_FALSE(proxy.IsAutomationGatewayValid());
    // After the target's shutting-down call, status calls fall back to the error code. The second
    // shutdown and the destructor reach nothing, so the log ends with "shutdown".
    EXPECT_EQ(5, proxy.RemoveAllAutomationSubscriptions(nullptr));
    proxy.GatewayShutdown();
  }
  EXPECT_EQ((Calls{"register", "shutdown"}), target.calls);
}
