#include "util/RefCount.h"

namespace morvel {

void RecycleOrDeleteObject(const RefCountable *item)
{
  RefCountable *object = const_cast<RefCountable *>(item);
  AbstractObjectManager *manager = object->GetManager();
  if (manager != nullptr) {
    // The counted base need not start the object: pools expect the address
    // of the whole object.
    manager->RecycleObject(dynamic_cast<void *>(object));
  } else {
    delete object;
  }
}

}  // namespace morvel
