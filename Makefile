# Kalamo: make run · make test · make bench (thin wrappers over scripts/).
SHELL := /bin/bash
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all setup build ui host run test test-host test-ui test-e2e test-package test-host-asan soak fuzz bench install deb clean fixture

all: build

setup:
	@scripts/setup.sh

ui: setup
	@cd ui && npx tsc --noEmit -p . && npx vite build --logLevel warn

host: setup ui
	@cmake -S host -B $(BUILD)/host -DKALAMO_UI_DIST=$(CURDIR)/build/ui-dist >/dev/null
	@cmake --build $(BUILD)/host -j $(JOBS)
	@ln -sf host/kalamo $(BUILD)/kalamo
	@ln -sf host/kalamo-harness $(BUILD)/kalamo-harness

build: host

run: build
	@scripts/run.sh $(BUILD)/kalamo

test: build
	@scripts/test.sh

test-host: build
	@scripts/test.sh host

test-ui: build
	@scripts/test.sh ui

test-e2e: build
	@scripts/test.sh e2e

# The metainfo, desktop entry, install tree and Debian package (builds the .deb).
test-package: build
	@scripts/test.sh package

# The host tests built with AddressSanitizer and UndefinedBehaviorSanitizer,
# leak check on (build/host-asan).
test-host-asan: setup
	@scripts/test.sh asan

# Outside `make test`: libFuzzer over the host core, FUZZ_SECONDS per target (default 3600).
fuzz: setup
	@scripts/fuzz.sh

# Outside `make test`: the app killed while writing, SOAK_CYCLES times (default 50).
soak: build
	@scripts/soak.sh

bench: setup
	@scripts/bench.sh

fixture: build
	@scripts/fixture.sh "$(SIZE)" "$(OUT)"

# DESTDIR stages the installation under another root.
install: build
	@DESTDIR="$(DESTDIR)" scripts/install.sh "$(PREFIX)" "$(BUILD)/kalamo"

# build/kalamo_<version>_<arch>.deb
deb: build
	@scripts/deb.sh "$(BUILD)/kalamo" "$(BUILD)"

clean:
	rm -rf $(BUILD) build/ui-dist
