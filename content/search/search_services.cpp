// The services the searches use, each answering none until its subsystem
// exists.
#include "content/search/search_services.h"

#include <mutex>

namespace qor::content {

namespace {
search_services &services() {
    static search_services s;
    return s;
}
}  // namespace

const search_services &search_services_get() { return services(); }

void set_search_services(const search_services &given) { services() = given; }

}  // namespace qor::content
