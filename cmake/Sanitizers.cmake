# AddressSanitizer and UndefinedBehaviorSanitizer on every target of the build
# (libraries, tests, tools). A UBSan finding aborts instead of printing and going
# on, so the test that reached it fails.
set(DECKMEND_SANITIZE_FLAGS
  -fsanitize=address,undefined
  -fno-sanitize-recover=undefined
  -fno-omit-frame-pointer)
add_compile_options(${DECKMEND_SANITIZE_FLAGS})
add_link_options(-fsanitize=address,undefined)
# Tests that measure memory read the sanitizer's shadow and quarantine as their
# own; they skip in this build and count in the plain one.
add_compile_definitions(DECKMEND_SANITIZED=1)
