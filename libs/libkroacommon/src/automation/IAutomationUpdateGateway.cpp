/*
 * Ties a subscriber to its gateway: it registers on construction, unregisters on destruction, and
 * falls back to the process-wide null gateway for requests.
 */
#include "automation/IAutomationUpdateGateway.h"

namespace hekt {

IAutomationSubscriber::IAutomationSubscriber(IAutomationUpdateGateway *optGateway) : _gateway(optGateway)
{
  if (_gateway != nullptr) _gateway->RegisterSubscriber(this);
}

IAutomationSubscriber::~IAutomationSubscriber()
{
  if (_gateway != nullptr) {
    _gateway->UnregisterSubscriber(this);
    _gateway = nullptr;
  }
}

bool IAutomationSubscriber::IsAutomationGatewayValid() const
{
  // The null gateway counts as no gateway at all.
  return (_gateway != nullptr) && (_gateway != GetDummyAutomationGateway());
}

IAutomationUpdateGateway *IAutomationSubscriber::GetAutomationGateway() const
{
  return (_gateway != nullptr) ? _gateway : GetDummyAutomationGateway();
}

}  // namespace hekt
