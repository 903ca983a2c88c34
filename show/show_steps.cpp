#include "show/show_steps.h"

#include "frame/resource_stream.h"
#include "show/show_state.h"

namespace zorvante {

namespace {
constexpr uint32_t k_second_module = 1'470'848;
}  // namespace

void skip_picture_steps(Program& p) { stream_seek(p, k_second_module); }

void skip_tunnel_and_band_steps(Program& p) { stream_seek(p, k_program_file_size); }

std::unique_ptr<ShowState> make_show_state() { return std::make_unique<ShowState>(); }

}  // namespace zorvante
