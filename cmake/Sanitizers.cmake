# VELMORA_SANITIZE=address (AddressSanitizer with UndefinedBehaviorSanitizer)
# or VELMORA_SANITIZE=thread, applied to every target of the tree.

set (VELMORA_SANITIZE "" CACHE STRING "Sanitizer set: empty, address or thread")

if (VELMORA_SANITIZE STREQUAL "address")
    add_compile_options (-fsanitize=address,undefined -fno-omit-frame-pointer)
    add_link_options (-fsanitize=address,undefined)
elseif (VELMORA_SANITIZE STREQUAL "thread")
    add_compile_options (-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options (-fsanitize=thread)
elseif (NOT VELMORA_SANITIZE STREQUAL "")
    message (FATAL_ERROR "VELMORA_SANITIZE must be empty, address or thread")
endif()
