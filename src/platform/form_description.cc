/*
 * Looks up an element of a form description by name with a linear search of the component list,
 * returning the first match. It raises qel::Exception naming the form and the element when none
 * matches. The mutable overload calls the const search and casts the result back.
 */
#include "platform/form_description.h"

#include <algorithm>

#include "platform/error.h"

namespace qel::platform {

ElementDescription& FormDescription::Element(const std::string& element_name) {
  const auto& self = *this;
  return const_cast<ElementDescription&>(self.Element(element_name));
}

const ElementDescription& FormDescription::Element(const std::string& element_name) const {
  auto found = std::find_if(elements.begin(), elements.end(),
                            [&](const ElementDescription& e) { return e.name == element_name; });
  if (found == elements.end()) throw Exception("Form " + name + " has no element " + element_name);
  return *found;
}

}  // namespace qel::platform
