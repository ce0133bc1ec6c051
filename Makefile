# The engine for test frameworks such as OpenBench, which build with
#
#   make -j EXE=NAME [CXX=compiler] [EVALFILE=...]
#
# and take the binary from ./NAME. CMake builds the Release engine without
# the tests (no test library needed) in build-make/<compiler>/, a folder of
# its own for each compiler; then the engine is copied to ./NAME. Quib's
# network is built into the binary (src/eval/default.nnue): EVALFILE is
# accepted and not used, and the EvalFile option loads another at run time.
#
# TUNABLE=ON makes the tuning build (the search's constants as UCI options,
# for SPSA), in a folder of its own. OpenBench passes no such variable: the
# commit an SPSA workload builds sets the default below to ON.
#
# Everyone else: tools/play.sh builds build/quib, tools/test.sh the tests.

EXE ?= quib
TUNABLE ?= OFF
BUILD_DIR := build-make/$(notdir $(firstword $(CXX)))$(if $(filter ON,$(TUNABLE)),-tunable)

.PHONY: all clean FORCE

all: $(EXE)

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release -DQUIB_TESTS=OFF \
	  $(if $(filter ON,$(TUNABLE)),-DQUIB_TUNABLE=ON) -DCMAKE_CXX_COMPILER="$(CXX)"

# Always handed to CMake's make, which knows what is out of date; it shares
# this make's job slots.
$(EXE): $(BUILD_DIR)/CMakeCache.txt FORCE
	$(MAKE) -C $(BUILD_DIR) quib
	cp $(BUILD_DIR)/quib $(EXE)

clean:
	rm -rf build-make
