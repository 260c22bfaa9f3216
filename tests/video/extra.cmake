# The tall-screen test drives the screen writer on a 43-row mode set by this layer.
target_link_libraries(test_video PRIVATE toolkit)
