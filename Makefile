# Two entry points for a fresh Debian 12 machine: `make run` and `make test`.
# Everything comes from Debian's archive through apt-get; nothing else is downloaded.

PACKAGES := build-essential cmake pkg-config \
	libraw-dev libraw-bin libjpeg62-turbo-dev libjpeg-turbo-progs libtiff-dev libtiff-tools \
	zlib1g-dev libmagick++-dev imagemagick libexiv2-dev libimagequant-dev libcurl4-openssl-dev \
	libsimpleini-dev liblcms2-dev libgtest-dev libgmock-dev libbenchmark-dev \
	qt6-base-dev qt6-base-dev-tools libgl-dev fonts-noto-cjk xvfb xauth \
	libwebp-dev libheif-dev webp libheif-examples libavif-bin parallel chromium \
	exiv2 libimage-exiftool-perl clang python3 dcraw bc time \
	qt6-tools-dev desktop-file-utils appstream dpkg-dev file man-db lintian

JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
RELEASE_DIR := build/release
ASAN_DIR := build/asan
CMAKE_COMMON := -DPELMORA_WERROR=ON

.PHONY: run test deps build build-asan bench clean format install deb

deps:
	@missing=$$(for p in $(PACKAGES); do \
		dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; \
	done); \
	if [ -n "$$missing" ]; then \
		echo "Installing missing packages:" $$missing; \
		if [ "$$(id -u)" -ne 0 ]; then SUDO=sudo; fi; \
		$$SUDO apt-get update -qq && \
		DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq --no-install-recommends $$missing; \
	fi

build: deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_COMMON) >/dev/null
	cmake --build $(RELEASE_DIR) -j $(JOBS)

# Unit tests again under AddressSanitizer and UBSan; the GUI is left out of this build.
build-asan: deps
	cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DPELMORA_SANITIZE=ON -DPELMORA_GUI=OFF \
		-DPELMORA_BENCH=OFF $(CMAKE_COMMON) >/dev/null
	cmake --build $(ASAN_DIR) -j $(JOBS)

run: build
	@sh tools/run.sh $(RELEASE_DIR)/bin

test: build build-asan
	cd $(ASAN_DIR) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS) -L unit
	cd $(RELEASE_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# `make install PREFIX=~/.local` (or DESTDIR=... for a staging root); see README. It builds only
# what it installs, and installs no package: on a fresh machine, run `make deps` first (as root).
install:
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_COMMON) >/dev/null
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target pelmora_installable
	cmake --install $(RELEASE_DIR) --prefix $(PREFIX)

# The Debian package, in build/release.
deb: deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_COMMON) >/dev/null
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target pelmora_installable
	cd $(RELEASE_DIR) && cpack -G DEB

bench: build
	@sh bench/run_all.sh $(RELEASE_DIR)/bin

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
