// Counts the GL calls the plug-in makes in-process. Made after the plug-in has loaded its entry
// points (the first GL instantiation), since loading them overwrites the swap.
#pragma once

#include <glad/gl.h>

#include "tests/gl/gl_hooks.h"

namespace perf {

// Every GL entry point the plug-in's code calls, and those a frame could come to call.
#define KS_COUNTED_GL(X)                                                                                            \
  X(ActiveTexture) X(AttachShader) X(BindBuffer) X(BindBufferBase) X(BindBufferRange) X(BindFramebuffer)            \
  X(BindTexture) X(BindVertexArray) X(BlendEquation) X(BlendEquationSeparate) X(BlendFuncSeparate)                  \
  X(BlitFramebuffer) X(BufferData) X(BufferSubData) X(CheckFramebufferStatus) X(Clear) X(ClearColor) X(ColorMask)   \
  X(CompileShader) X(CreateProgram) X(CreateShader) X(DeleteBuffers) X(DeleteFramebuffers) X(DeleteProgram)         \
  X(DeleteShader) X(DeleteTextures) X(DeleteVertexArrays) X(Disable) X(DrawArrays) X(DrawArraysInstanced) X(Enable) \
  X(EnableVertexAttribArray) X(FramebufferTexture2D) X(GenBuffers) X(GenFramebuffers) X(GenTextures)                \
  X(GenVertexArrays) X(GetBooleanv) X(GetError) X(GetFloatv) X(GetInteger64i_v) X(GetIntegeri_v) X(GetIntegerv) X(GetProgramInfoLog)   \
  X(GetProgramiv) X(GetShaderInfoLog) X(GetShaderiv) X(GetTexLevelParameteriv) X(GetUniformBlockIndex)              \
  X(GetUniformLocation) X(IsEnabled) X(LinkProgram) X(PixelStorei) X(ShaderSource) X(TexBuffer) X(Uniform1f)        \
  X(ProgramUniform1i) X(Uniform1i) X(Uniform2f) X(Uniform4f) X(UniformBlockBinding) X(UseProgram) X(VertexAttribDivisor)                \
  X(VertexAttribPointer) X(Viewport)

// While in scope, counts the calls made through every one of those entry points.
struct GlCalls {
#define KS_COUNTED_GL_MEMBER(name) GlCallCount<glad_gl##name> count##name;
  KS_COUNTED_GL(KS_COUNTED_GL_MEMBER)
#undef KS_COUNTED_GL_MEMBER

  int total() const {
#define KS_COUNTED_GL_SUM(name) +count##name.count()
    return 0 KS_COUNTED_GL(KS_COUNTED_GL_SUM);
#undef KS_COUNTED_GL_SUM
  }
};

}  // namespace perf
