/*
 * Draws one frame of the engine with OpenGL: sun shadows, sky, lit meshes and particles as the
 * main camera sees them, then the canvases on top. The constructor compiles the shaders and
 * uploads the meshes, font atlas and shadow map, so a context must be current there, while drawing
 * and at destruction. Each draw first gathers the active components into lists that the passes
 * then read. Canvas shapes are not drawn at once: their vertices go into one batch, split into
 * runs by texture and mode, which is uploaded and drawn at the end.
 */
#include "engine/render/gl_renderer.h"

#include <epoxy/gl.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/render/detail/font.h"
#include "engine/render/detail/mat4.h"
#include "engine/render/detail/primitives.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particles.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect.h"
#include "engine/ui/screen.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"

namespace engine::render {
namespace {

using detail::Mat4;

// The sun: where its light comes from, and the sky's colours.
const Vec3 kTowardsSun = Vec3{-0.45f, 0.8f, -0.35f}.normalized();
constexpr Color kSunColour{1.0f, 0.95f, 0.85f, 1};
constexpr Color kSkyZenith{0.30f, 0.55f, 0.90f, 1};
constexpr Color kSkyHorizon{0.78f, 0.86f, 0.95f, 1};
constexpr Color kGroundHaze{0.55f, 0.55f, 0.52f, 1};
constexpr float kShadowReach = 30;   // metres around the camera's focus the shadow map covers
constexpr int kParticlesPerEffect = 24;

const char* const kLitVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat4 uLight;
uniform mat3 uNormal;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vLight;
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = uNormal * aNormal;
  vLight = uLight * w;
  gl_Position = uViewProj * w;
}
)";

// lit returns 1 outside the shadow map, so ground beyond it is fully sunlit; the 0.0015 taken off
// the depth helps keep a surface from shadowing itself. Ambient light blends from ground to sky
// colour as the normal turns from down to up. Fog grows with the square of distance: at half of
// uFar it is 0.25, and at uFar the mesh has taken on the sky colour entirely.
const char* const kLitFragment = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec4 vLight;
uniform vec4 uColor;
uniform vec3 uTowardsSun;
uniform vec3 uSun;
uniform vec3 uSky;
uniform vec3 uGround;
uniform vec3 uEye;
uniform float uSmooth;
uniform float uMetal;
uniform sampler2DShadow uShadow;
uniform sampler2D uTex;
uniform float uFar;
out vec4 outColor;
float lit() {
  vec3 p = vLight.xyz / vLight.w * 0.5 + 0.5;
  if (p.z >= 1.0 || p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0) return 1.0;
  // Four filtered comparisons: soft edges at a quarter of the texture reads.
  vec2 texel = 0.75 / vec2(textureSize(uShadow, 0));
  float z = p.z - 0.0015;
  return 0.25 * (texture(uShadow, vec3(p.xy + vec2(-texel.x, -texel.y), z)) +
                 texture(uShadow, vec3(p.xy + vec2(texel.x, -texel.y), z)) +
                 texture(uShadow, vec3(p.xy + vec2(-texel.x, texel.y), z)) +
                 texture(uShadow, vec3(p.xy + vec2(texel.x, texel.y), z)));
}
void main() {
  vec3 n = normalize(vNormal);
  vec3 toEye = normalize(uEye - vWorld);
  if (dot(n, toEye) < 0.0) n = -n;  // faces are drawn from both sides
  // Patterns are laid in world space along the face's main axis, so a long road and a
  // small block show them at one scale (half a metre a tile).
  vec3 an = abs(n);
  vec2 world = an.y >= max(an.x, an.z) ? vWorld.xz : (an.x >= an.z ? vWorld.zy : vWorld.xy);
  vec4 base = uColor * texture(uTex, world * 0.5);
  float light = lit();
  float diffuse = max(dot(n, uTowardsSun), 0.0) * light;
  vec3 ambient = mix(uGround, uSky, n.y * 0.5 + 0.5) * 0.55;
  vec3 h = normalize(uTowardsSun + toEye);
  float specular = pow(max(dot(n, h), 0.0), mix(8.0, 96.0, uSmooth)) * uSmooth * 0.6 * light;
  vec3 colour = base.rgb * (ambient + uSun * diffuse * (1.0 - 0.5 * uMetal)) +
                specular * mix(vec3(1.0), base.rgb, uMetal);
  // Far things fade into the horizon's haze.
  float fog = clamp(length(uEye - vWorld) / uFar, 0.0, 1.0);
  colour = mix(colour, uSky, fog * fog);
  outColor = vec4(colour, base.a);
}
)";

const char* const kShadowVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
uniform mat4 uModel;
uniform mat4 uLight;
void main() { gl_Position = uLight * uModel * vec4(aPos, 1.0); }
)";

const char* const kShadowFragment = R"(#version 330 core
void main() {}
)";

// Vertex numbers 0, 1 and 2 become (-1, -1), (3, -1) and (-1, 3): one triangle that covers the
// whole screen without any vertex buffer.
const char* const kSkyVertex = R"(#version 330 core
out vec2 vNdc;
void main() {
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2) * 2.0 - 1.0;
  vNdc = p;
  gl_Position = vec4(p, 0.999, 1.0);
}
)";

// Each pixel is carried back to the far plane, and subtracting the eye gives its view direction.
// Below the horizon the ground colour is complete at dir.y = -0.25. The two powers of sun draw a
// small bright disc and a wide faint glow.
const char* const kSkyFragment = R"(#version 330 core
in vec2 vNdc;
uniform mat4 uInverseViewProj;
uniform vec3 uEye;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uTowardsSun;
out vec4 outColor;
void main() {
  vec4 far = uInverseViewProj * vec4(vNdc, 1.0, 1.0);
  vec3 dir = normalize(far.xyz / far.w - uEye);
  vec3 c = dir.y >= 0.0 ? mix(uHorizon, uZenith, pow(dir.y, 0.6)) : mix(uHorizon, uGround, min(-dir.y * 4.0, 1.0));
  float sun = max(dot(dir, uTowardsSun), 0.0);
  c += vec3(1.0, 0.9, 0.7) * (pow(sun, 600.0) * 2.0 + pow(sun, 12.0) * 0.15);
  outColor = vec4(c, 1.0);
}
)";

// Screen-space quads: canvases (pictures, plain rectangles, text) and, in world space,
// particle billboards; `uMode` 1 takes the coverage of the font atlas as alpha, 2 makes a
// soft round spot.
const char* const kFlatVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uProj;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = uProj * vec4(aPos, 1.0);
}
)";

// Mode 2 stays opaque out to half the quad's radius and reaches zero at 1, so the corners, where d
// is about 1.41, vanish.
const char* const kFlatFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
uniform int uMode;
out vec4 outColor;
void main() {
  if (uMode == 1) {
    outColor = vec4(vColor.rgb, vColor.a * texture(uTex, vUv).r);
  } else if (uMode == 2) {
    float d = length(vUv * 2.0 - 1.0);
    outColor = vec4(vColor.rgb, vColor.a * (1.0 - smoothstep(0.5, 1.0, d)));
  } else {
    outColor = vColor * texture(uTex, vUv);
  }
}
)";

// The caller owns the returned shader. On failure it is deleted before the throw, and the driver's
// log, cut to fit 2048 characters, goes into the message.
GLuint compile(GLenum kind, const char* source, const char* name) {
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    std::array<char, 2048> log{};
    glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
    glDeleteShader(shader);
    throw RenderError(std::string("the OpenGL driver refused the ") + name + " shader: " + log.data());
  }
  return shader;
}

GLuint program(const char* vertex, const char* fragment, const char* name) {
  GLuint v = compile(GL_VERTEX_SHADER, vertex, name);
  GLuint f = compile(GL_FRAGMENT_SHADER, fragment, name);
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    std::array<char, 2048> log{};
    glGetProgramInfoLog(p, static_cast<GLsizei>(log.size()), nullptr, log.data());
    glDeleteProgram(p);
    throw RenderError(std::string("the OpenGL driver cannot link the ") + name + " shader: " + log.data());
  }
  return p;
}

GLuint texture(int width, int height, GLenum format, const void* pixels, bool smooth) {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  // Pixel rows arrive tightly packed; the default alignment of 4 would expect padding after, say,
  // a GL_RED row 3 pixels wide.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, format == GL_RED ? GL_R8 : GL_RGBA8, width, height, 0, format, GL_UNSIGNED_BYTE,
               pixels);
  // The default minifying filter wants mipmaps, and a texture without them would be incomplete, so
  // the plain case must ask for GL_LINEAR.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, smooth ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // The lit shader's pattern coordinates run far past 0 to 1, so pictures must tile.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  if (smooth) glGenerateMipmap(GL_TEXTURE_2D);
  return t;
}

// Plain handles without ownership; the renderer's destructor deletes them. count is the number of
// indices, not of vertices or triangles.
struct GpuMesh {
  GLuint vao = 0, vbo = 0, ebo = 0;
  GLsizei count = 0;
};

// One vertex of the flat (canvas and particle) batches.
struct FlatVertex {
  // The constructor's attribute offsets repeat this layout: position at byte 0, uv at 12, colour
  // at 20, 36 bytes in all. Change both together.
  float x, y, z;
  float u, v;
  float r, g, b, a;
};

Color times(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

// A small deterministic spread per particle index, so effects look the same every run.
float hash01(int i, int salt) {
  unsigned x = static_cast<unsigned>(i) * 747796405u + static_cast<unsigned>(salt) * 2891336453u;
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  // Only 24 bits are kept because a float holds them exactly, so the largest result, 0xFFFFFF /
  // 0x1000000, stays below 1.
  return float(x & 0xFFFFFF) / float(0x1000000);
}

// glUniform calls act on the program in use, so glUseProgram(p) has to come before this and the
// two setters below. No transpose is asked for because Mat4 is already column-major.
void setMat4(GLuint p, const char* name, const Mat4& m) {
  glUniformMatrix4fv(glGetUniformLocation(p, name), 1, GL_FALSE, m.data());
}
void setVec3(GLuint p, const char* name, Vec3 v) { glUniform3f(glGetUniformLocation(p, name), v.x, v.y, v.z); }
void setColour3(GLuint p, const char* name, Color c) { glUniform3f(glGetUniformLocation(p, name), c.r, c.g, c.b); }

}  // namespace

struct GlRenderer::State {
  GlRendererOptions options;
  detail::Font font;
  GLuint lit = 0, shadow = 0, sky = 0, flat = 0;
  std::map<Mesh, GpuMesh> meshes;
  GLuint shadowFbo = 0, shadowMap = 0;
  GLuint white = 0, fontAtlas = 0;
  GLuint flatVao = 0, flatVbo = 0, emptyVao = 0;
  std::map<std::string, GLuint, std::less<>> pictures;  // 0: missing, reported once
  double submitSeconds = 0;
  Ref<ui::Slider> highlighted;

  // Kept from draw to draw so a steady frame does not allocate.
  struct Item {
    // Borrowed from the scene by collect and good for that draw only.
    const MeshRenderer* renderer;
    Mat4 model;
    float depth;  // distance from the eye, for ordering transparent ones
  };
  std::vector<Item> opaque, transparent;
  std::vector<const Particles*> effects;
  std::vector<const ui::Canvas*> canvases;
  // Canvas quads of one draw, uploaded at once: a buffer rewritten between draw calls makes
  // the driver wait for the calls that read it.
  struct Run {
    // first and count are in vertices of batch; count stays 0 until flush closes the run.
    GLuint texture;
    int mode;
    GLsizei first, count;
  };
  std::vector<FlatVertex> batch;
  std::vector<Run> runs;
  GLuint particleVbo = 0, particleVao = 0;
  std::vector<detail::GlyphQuad> glyphs;
  std::vector<const GameObject*> stackStorage;
  std::vector<const ui::Button*> buttonStorage;
  GLuint batchTexture = 0;
  int batchMode = 0;

  // options is declared before font, so it already holds o's contents when font reads its path
  // from it. Reversing the two members would read a path not yet constructed.
  explicit State(GlRendererOptions o) : options(std::move(o)), font(options.font) {}

  GLuint picture(const std::string& name);
  void collect(Engine& engine, Vec3 eye);
  void drawMeshes(const Mat4& viewProj, const Mat4& light, Vec3 eye, float farClip);
  void drawShadows(const Mat4& light);
  void drawSky(const Mat4& viewProj, Vec3 eye);
  void drawParticles(const Mat4& viewProj, Quat cameraRotation);
  void drawCanvases(Engine& engine, int width, int height);
  void drawCanvas(const ui::Canvas& canvas);
  void drawObject(const GameObject& object, const std::vector<const ui::Button*>& buttons);
  void rect(const ui::ScreenRect& r, Color c, GLuint texture, float u1 = 1);
  void flush();
  void use(GLuint texture, int mode);
};

// Expects RGBA rows from the top down, as readPixels returns them. The size test also keeps stb
// from reading past the end of a short buffer.
void writePng(const std::filesystem::path& file, const Picture& picture) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.rgba.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4)
    throw std::runtime_error("screenshot " + file.string() + ": the picture is empty");
  if (!stbi_write_png(file.string().c_str(), picture.width, picture.height, 4, picture.rgba.data(), picture.width * 4))
    throw std::runtime_error("screenshot " + file.string() + " cannot be written (is the folder there and writable?)");
}

GlRenderer::GlRenderer(GlRendererOptions options) {
  try {
    s_ = std::make_unique<State>(std::move(options));
  } catch (const std::runtime_error& e) {
    throw RenderError(e.what());
  }
  State& s = *s_;
  s.lit = program(kLitVertex, kLitFragment, "lit");
  s.shadow = program(kShadowVertex, kShadowFragment, "shadow");
  s.sky = program(kSkyVertex, kSkyFragment, "sky");
  s.flat = program(kFlatVertex, kFlatFragment, "canvas");

  for (Mesh m : {Mesh::Cube, Mesh::Sphere, Mesh::Capsule, Mesh::Cylinder, Mesh::Plane, Mesh::Quad, Mesh::Cone,
                 Mesh::Wedge}) {
    detail::MeshData data = detail::primitive(m);
    GpuMesh g;
    glGenVertexArrays(1, &g.vao);
    // The vertex array records the attribute pointers, the buffer each one reads and the index
    // buffer, so it must be bound before them; drawing then needs only this one bind.
    glBindVertexArray(g.vao);
    glGenBuffers(1, &g.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(detail::Vertex)),
                 data.vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &g.ebo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(detail::Vertex),
                          reinterpret_cast<void*>(offsetof(detail::Vertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(detail::Vertex),
                          reinterpret_cast<void*>(offsetof(detail::Vertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(detail::Vertex),
                          reinterpret_cast<void*>(offsetof(detail::Vertex, uv)));
    g.count = static_cast<GLsizei>(data.indices.size());
    s.meshes[m] = g;
  }

  for (auto [vao, vbo] : {std::pair{&s.flatVao, &s.flatVbo}, std::pair{&s.particleVao, &s.particleVbo}}) {
    glGenVertexArrays(1, vao);
    glBindVertexArray(*vao);
    glGenBuffers(1, vbo);
    glBindBuffer(GL_ARRAY_BUFFER, *vbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(FlatVertex), reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(FlatVertex), reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(FlatVertex), reinterpret_cast<void*>(5 * sizeof(float)));
  }
  // The core profile refuses to draw with no vertex array bound, even for the sky, which has no
  // attributes.
  glGenVertexArrays(1, &s.emptyVao);

  // One white texel leaves the vertex or material colour unchanged when multiplied, so untextured
  // things go through the same shaders.
  const std::uint8_t white[4] = {255, 255, 255, 255};
  s.white = texture(1, 1, GL_RGBA, white, false);
  s.fontAtlas = texture(detail::Font::kAtlasSize, detail::Font::kAtlasSize, GL_RED, s.font.atlas().data(), false);

  glGenTextures(1, &s.shadowMap);
  glBindTexture(GL_TEXTURE_2D, s.shadowMap);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, s.options.shadowMapSize, s.options.shadowMapSize, 0,
               GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // sampler2DShadow needs comparison mode: a lookup tells whether the given depth is at most the
  // stored one, and linear filtering lets the driver blend neighbouring answers.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glGenFramebuffers(1, &s.shadowFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, s.shadowFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, s.shadowMap, 0);
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    throw RenderError("the OpenGL driver cannot render the sun's shadow map");
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

GlRenderer::~GlRenderer() {
  State& s = *s_;
  for (auto& [m, g] : s.meshes) {
    glDeleteBuffers(1, &g.vbo);
    glDeleteBuffers(1, &g.ebo);
    glDeleteVertexArrays(1, &g.vao);
  }
  // An entry of 0 records a picture that could not be read, so there is no texture behind it.
  for (auto& [name, t] : s.pictures)
    if (t) glDeleteTextures(1, &t);
  GLuint textures[] = {s.white, s.fontAtlas, s.shadowMap};
  glDeleteTextures(3, textures);
  glDeleteFramebuffers(1, &s.shadowFbo);
  glDeleteBuffers(1, &s.flatVbo);
  glDeleteVertexArrays(1, &s.flatVao);
  glDeleteBuffers(1, &s.particleVbo);
  glDeleteVertexArrays(1, &s.particleVao);
  glDeleteVertexArrays(1, &s.emptyVao);
  for (GLuint p : {s.lit, s.shadow, s.sky, s.flat}) glDeleteProgram(p);
}

double GlRenderer::lastSubmitSeconds() const { return s_->submitSeconds; }

void GlRenderer::setHighlighted(Ref<ui::Slider> slider) { s_->highlighted = std::move(slider); }

// An empty or unreadable name gives the white texture. A failed load is cached as 0, so the file
// is tried and the error logged once. Loading binds the new texture to the active unit, so callers
// bind what they need after this returns.
GLuint GlRenderer::State::picture(const std::string& name) {
  if (name.empty()) return white;
  if (auto it = pictures.find(name); it != pictures.end()) return it->second ? it->second : white;
  std::filesystem::path file = options.pictures / (name + ".png");
  int w = 0, h = 0, channels = 0;
  stbi_set_flip_vertically_on_load(1);  // texture rows run bottom-up
  unsigned char* pixels = stbi_load(file.string().c_str(), &w, &h, &channels, 4);
  GLuint t = 0;
  if (!pixels) {
    log::error("picture \"", name, "\": cannot read ", file.string(), " (", stbi_failure_reason(),
               "); drawn as plain colour. Add the PNG file or fix the name.");
  } else {
    t = texture(w, h, GL_RGBA, pixels, true);
    stbi_image_free(pixels);
  }
  pictures.emplace(name, t);
  return t ? t : white;
}

// Walks the object trees with an explicit stack and sorts components into opaque, transparent,
// effects and canvases. An inactive object is never pushed, so its whole subtree is left out.
void GlRenderer::State::collect(Engine& engine, Vec3 eye) {
  opaque.clear();
  transparent.clear();
  effects.clear();
  canvases.clear();
  // Hierarchy pre-order over the active objects of the persistent set, then the scene.
  std::vector<const GameObject*>& stack = stackStorage;
  for (Scene* scene : {&engine.persistentScene(), &engine.activeScene()}) {
    stack.clear();
    const auto& roots = scene->roots();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
      if ((*it)->activeInHierarchy()) stack.push_back(*it);
    while (!stack.empty()) {
      const GameObject* o = stack.back();
      stack.pop_back();
      for (auto& c : o->components()) {
        if (!c->isActiveAndEnabled()) continue;
        if (auto* mr = dynamic_cast<const MeshRenderer*>(c.get())) {
          const Transform& t = o->transform();
          Vec3 p = t.position();
          Item item{mr, Mat4::pose(p, t.rotation(), t.lossyScale()), Vec3::distance(p, eye)};
          bool clear = mr->material && mr->material.desc().transparent;
          (clear ? transparent : opaque).push_back(item);
        } else if (auto* fx = dynamic_cast<const Particles*>(c.get())) {
          effects.push_back(fx);
        } else if (auto* canvas = dynamic_cast<const ui::Canvas*>(c.get())) {
          // A nested canvas is reached through its root in drawCanvas; listing it here as well
          // would draw it twice.
          if (canvas->isRoot()) canvases.push_back(canvas);
        }
      }
      // Children go on in reverse: A, B, C are pushed as C, B, A, so A comes off next and its own
      // children are visited before B.
      for (std::size_t i = o->childCount(); i-- > 0;)
        if (o->child(i).activeInHierarchy()) stack.push_back(&o->child(i));
    }
  }
  // Farthest first, because blending lays each surface over those behind it. Opaque items need no
  // order, since the depth test settles them.
  std::sort(transparent.begin(), transparent.end(), [](const Item& a, const Item& b) { return a.depth > b.depth; });
}

namespace {
// The normal matrix of a pose: the inverse transpose of its upper 3x3.
std::array<float, 9> normalMatrix(const Mat4& m) {
  float a = m.at(0, 0), b = m.at(0, 1), c = m.at(0, 2);
  float d = m.at(1, 0), e = m.at(1, 1), f = m.at(1, 2);
  float g = m.at(2, 0), h = m.at(2, 1), i = m.at(2, 2);
  // Scaling by (2, 1, 1) gives det 2 and a first entry of 1 / 2: normals shrink along the axis
  // where the shape stretches, which keeps them at right angles to slanted faces.
  float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  // An object flattened to zero on one axis has no inverse; this avoids dividing by zero.
  if (std::abs(det) < 1e-12f) det = 1e-12f;
  float k = 1 / det;
  // Column-major inverse transpose.
  return {(e * i - f * h) * k, (c * h - b * i) * k, (b * f - c * e) * k,
          (f * g - d * i) * k, (a * i - c * g) * k, (c * d - a * f) * k,
          (d * h - e * g) * k, (b * g - a * h) * k, (a * e - b * d) * k};
}
}  // namespace

// Renders depth as seen from the sun into shadowMap. It leaves the viewport at the map's size, so
// draw sets it back afterwards.
void GlRenderer::State::drawShadows(const Mat4& light) {
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
  glViewport(0, 0, options.shadowMapSize, options.shadowMapSize);
  // Clearing depth obeys the depth mask, so passes that turn depth writes off must turn them on
  // again before the next draw.
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Pushes stored depths away from the sun, more on steep faces, so a lit face does not fail the
  // comparison against itself.
  glPolygonOffset(2.0f, 4.0f);
  glUseProgram(shadow);
  setMat4(shadow, "uLight", light);
  GLint model = glGetUniformLocation(shadow, "uModel");
  // Glass and markers cast no shadow: the operator sees through them.
  for (const Item& item : opaque) {
    const GpuMesh& g = meshes.at(item.renderer->mesh);
    glUniformMatrix4fv(model, 1, GL_FALSE, item.model.data());
    glBindVertexArray(g.vao);
    glDrawElements(GL_TRIANGLES, g.count, GL_UNSIGNED_INT, nullptr);
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void GlRenderer::State::drawSky(const Mat4& viewProj, Vec3 eye) {
  // The inverse of the view-projection, by Gauss-Jordan elimination.
  std::array<std::array<double, 8>, 4> a{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      a[r][c] = viewProj.at(r, c);
      a[r][c + 4] = r == c ? 1 : 0;
    }
  for (int c = 0; c < 4; ++c) {
    // Taking the largest entry as pivot matters: a camera turned 90 degrees about the up axis puts
    // about 0 at the top left, and dividing by that would ruin the result.
    int pivot = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::abs(a[r][c]) > std::abs(a[pivot][c])) pivot = r;
    std::swap(a[c], a[pivot]);
    double p = a[c][c];
    // With no usable inverse the sky is skipped, and the horizon colour from the clear remains.
    if (std::abs(p) < 1e-12) return;
    for (double& v : a[c]) v /= p;
    for (int r = 0; r < 4; ++r)
      if (r != c) {
        // Saved first, because the loop overwrites a[r][c] itself when k reaches c.
        double f = a[r][c];
        for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
      }
  }
  Mat4 inverse;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) inverse.at(r, c) = static_cast<float>(a[r][c + 4]);
  // With the test off, depth is not written either, so the meshes that follow meet a cleared depth
  // buffer.
  glDisable(GL_DEPTH_TEST);
  glUseProgram(sky);
  setMat4(sky, "uInverseViewProj", inverse);
  setVec3(sky, "uEye", eye);
  setColour3(sky, "uZenith", kSkyZenith);
  setColour3(sky, "uHorizon", kSkyHorizon);
  setColour3(sky, "uGround", kGroundHaze);
  setVec3(sky, "uTowardsSun", kTowardsSun);
  glBindVertexArray(emptyVao);
  // Blending may still be on from the previous draw's canvases; the shader's alpha of 1 makes the
  // sky replace the colour all the same.
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

void GlRenderer::State::drawMeshes(const Mat4& viewProj, const Mat4& light, Vec3 eye, float farClip) {
  glEnable(GL_DEPTH_TEST);
  glUseProgram(lit);
  setMat4(lit, "uViewProj", viewProj);
  setMat4(lit, "uLight", light);
  setVec3(lit, "uTowardsSun", kTowardsSun);
  setColour3(lit, "uSun", kSunColour);
  setColour3(lit, "uSky", kSkyHorizon);
  setColour3(lit, "uGround", kGroundHaze);
  setVec3(lit, "uEye", eye);
  // Fog is complete at 80% of the far distance, 800 for a farClip of 1000, so meshes have faded
  // out before the far plane cuts them. The minimum of 1 keeps the shader from dividing by 0.
  glUniform1f(glGetUniformLocation(lit, "uFar"), std::max(farClip, 1.0f) * 0.8f);
  glUniform1i(glGetUniformLocation(lit, "uShadow"), 1);
  glUniform1i(glGetUniformLocation(lit, "uTex"), 0);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, shadowMap);
  // Back to unit 0, where picture and the later passes expect to bind.
  glActiveTexture(GL_TEXTURE0);
  GLint model = glGetUniformLocation(lit, "uModel"), normal = glGetUniformLocation(lit, "uNormal");
  GLint colour = glGetUniformLocation(lit, "uColor"), smooth = glGetUniformLocation(lit, "uSmooth");
  GLint metal = glGetUniformLocation(lit, "uMetal");
  auto draw = [&](const Item& item) {
    const MeshRenderer& mr = *item.renderer;
    // A renderer without a material shows in a neutral grey rather than not at all.
    MaterialDesc plain;
    plain.color = {0.7f, 0.7f, 0.7f, 1};
    const MaterialDesc& m = mr.material ? mr.material.desc() : plain;
    glUniformMatrix4fv(model, 1, GL_FALSE, item.model.data());
    glUniformMatrix3fv(normal, 1, GL_FALSE, normalMatrix(item.model).data());
    glUniform4f(colour, m.color.r, m.color.g, m.color.b, m.transparent ? m.color.a : 1.0f);
    glUniform1f(smooth, m.smoothness);
    glUniform1f(metal, m.metallic);
    glBindTexture(GL_TEXTURE_2D, picture(m.texture));
    const GpuMesh& g = meshes.at(mr.mesh);
    glBindVertexArray(g.vao);
    glDrawElements(GL_TRIANGLES, g.count, GL_UNSIGNED_INT, nullptr);
  };
  glDisable(GL_BLEND);
  for (const Item& item : opaque) draw(item);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Transparent items are still hidden by opaque ones in front but write no depth themselves, so
  // two overlapping panes both show.
  glDepthMask(GL_FALSE);
  for (const Item& item : transparent) draw(item);
  glDepthMask(GL_TRUE);
}

// No particle state is stored: each position, size and alpha is worked out from the effect's time
// and the particle's index. The camera's right and up axes span every quad, so it faces the
// viewer.
void GlRenderer::State::drawParticles(const Mat4& viewProj, Quat cameraRotation) {
  if (effects.empty()) return;
  Vec3 right = cameraRotation.rotate(Vec3::right()), up = cameraRotation.rotate(Vec3::up());
  batch.clear();
  for (const Particles* fx : effects) {
    double t = fx->time();
    // An effect stopped midway is still drawn where it stands; a stopped one at time 0 or past its
    // end is skipped.
    if (fx->duration <= 0 || (!fx->isPlaying() && (t <= 0 || t >= fx->duration))) continue;
    Color c{0.85f, 0.82f, 0.75f, 1};
    if (auto* mr = fx->gameObject().getComponent<MeshRenderer>(); mr && mr->material) c = mr->material.desc().color;
    Vec3 origin = fx->transform().position();
    for (int i = 0; i < kParticlesPerEffect; ++i) {
      // Each particle starts at its own share of the cycle and lives for one cycle.
      double start = fx->duration * double(i) / kParticlesPerEffect * (fx->loop ? 1.0 : 0.5);
      double age = t - start;
      // With duration 2 and i = 12 a looping start is 1; at t = 0.5 the age is -0.5 and wraps to
      // 1.5, the tail of the cycle before. Without looping the start is 0.5, and a negative age is
      // dropped below as not yet born.
      if (fx->loop) age = std::fmod(age + fx->duration, static_cast<double>(fx->duration));
      if (age < 0 || age > fx->duration) continue;
      float life = static_cast<float>(age / fx->duration);
      float a = hash01(i, 1) * 6.2831853f, spread = 0.6f + hash01(i, 2) * 1.4f, rise = 1.5f + hash01(i, 3) * 2.5f;
      float s = static_cast<float>(age);
      // Height is rise * s - 2.45 * s * s, so a rise of 2.45 peaks at s = 0.5, about 0.61 up, and
      // then falls.
      Vec3 p = origin + Vec3{std::cos(a) * spread * s, rise * s - 4.9f * s * s * 0.5f, std::sin(a) * spread * s};
      // This is half the quad's side, so a particle grows from 0.3 to 0.8 across.
      float size = 0.15f + 0.25f * life;
      Vec3 rx = right * size, uy = up * size;
      float alpha = c.a * (1 - life);
      auto v = [&](Vec3 q, float u, float w) { batch.push_back({q.x, q.y, q.z, u, w, c.r, c.g, c.b, alpha}); };
      Vec3 p0 = p - rx - uy, p1 = p + rx - uy, p2 = p + rx + uy, p3 = p - rx + uy;
      v(p0, 0, 0), v(p1, 1, 0), v(p2, 1, 1), v(p0, 0, 0), v(p2, 1, 1), v(p3, 0, 1);
    }
  }
  if (batch.empty()) return;
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  // The blend function is the one drawMeshes set just before.
  glEnable(GL_BLEND);
  glUseProgram(flat);
  setMat4(flat, "uProj", viewProj);
  glUniform1i(glGetUniformLocation(flat, "uMode"), 2);
  glBindTexture(GL_TEXTURE_2D, white);
  glBindVertexArray(particleVao);
  glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch.size() * sizeof(FlatVertex)), batch.data(),
               GL_STREAM_DRAW);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(batch.size()));
  batch.clear();
  glDepthMask(GL_TRUE);
}

// Call this before appending vertices. Consecutive shapes with the same texture and mode share a
// run and so one draw call; a change closes the run and opens another at the current end of batch.
// Testing runs first matters because batchTexture still holds its value from the last draw.
void GlRenderer::State::use(GLuint tex, int mode) {
  if (!runs.empty() && tex == batchTexture && mode == batchMode) return;
  flush();
  batchTexture = tex;
  batchMode = mode;
  runs.push_back({tex, mode, static_cast<GLsizei>(batch.size()), 0});
}

// Draws nothing; it only fixes the open run's length: a run starting at vertex 12 in a batch of 18
// gets 6. Repeating it is harmless.
void GlRenderer::State::flush() {
  if (!runs.empty()) runs.back().count = static_cast<GLsizei>(batch.size()) - runs.back().first;
}

// u1 is the share of the picture's width to show, so a quarter-filled image uses 0 to 0.25 and is
// cropped rather than squeezed. Invisible or empty rectangles add no vertices.
void GlRenderer::State::rect(const ui::ScreenRect& r, Color c, GLuint tex, float u1) {
  if (c.a <= 0 || r.width <= 0 || r.height <= 0) return;
  use(tex, 0);
  float x0 = r.x, y0 = r.y, x1 = r.right(), y1 = r.top();
  auto v = [&](float x, float y, float u, float w) { batch.push_back({x, y, 0, u, w, c.r, c.g, c.b, c.a}); };
  v(x0, y0, 0, 0), v(x1, y0, u1, 0), v(x1, y1, u1, 1), v(x0, y0, 0, 0), v(x1, y1, u1, 1), v(x0, y1, 0, 1);
}

// An object without a rect draws nothing itself, though drawCanvas still visits its children.
// Components are painted in the order the object holds them, later over earlier.
void GlRenderer::State::drawObject(const GameObject& o, const std::vector<const ui::Button*>& buttons) {
  const ui::Rect* r = ui::rectOf(o);
  if (!r) return;
  ui::ScreenRect area = r->screenRect();
  for (auto& c : o.components()) {
    if (!c->isActiveAndEnabled()) continue;
    if (auto* image = dynamic_cast<const ui::Image*>(c.get())) {
      Color colour = image->color;
      // The button may sit on an ancestor of the image it tints, so buttons covers the whole path
      // up to the canvas.
      for (const ui::Button* b : buttons)
        if (b->image.get() == image) {
          // Pressed buttons darken; buttons that cannot be used fade.
          if (!b->interactable) colour = Color{colour.r * 0.6f, colour.g * 0.6f, colour.b * 0.6f, colour.a * 0.5f};
          else if (b->held()) colour = times(colour, 0.75f);
        }
      ui::ScreenRect shown = area;
      shown.width *= image->fillAmount();
      rect(shown, colour, picture(image->picture), image->fillAmount());
    } else if (auto* slider = dynamic_cast<const ui::Slider*>(c.get())) {
      bool across = slider->direction == ui::Slider::Direction::LeftToRight;
      float fade = slider->interactable ? 1.0f : 0.5f;
      if (highlighted.get() == slider) {
        ui::ScreenRect ring{area.x - 6, area.y - 6, area.width + 12, area.height + 12};
        rect(ring, {0.2f, 0.85f, 1.0f, 0.9f}, white);
      }
      // The bar takes 35% of the cross size and is centred: in an area 100 high it is 35 thick and
      // starts 32.5 up.
      float thick = (across ? area.height : area.width) * 0.35f;
      ui::ScreenRect track = across ? ui::ScreenRect{area.x, area.y + (area.height - thick) / 2, area.width, thick}
                                    : ui::ScreenRect{area.x + (area.width - thick) / 2, area.y, thick, area.height};
      rect(track, {0.12f, 0.12f, 0.12f, 0.8f * fade}, white);
      // This one point is both the end of the fill and the centre of the knob, so the two agree.
      Vec2 at = slider->screenPointFor(slider->value());
      ui::ScreenRect fill = track;
      if (across) fill.width = at.x - track.x;
      else fill.height = at.y - track.y;
      rect(fill, {0.95f, 0.70f, 0.10f, fade}, white);
      float knob = across ? area.height : area.width;
      Color handle = slider->held() ? Color{0.8f, 0.8f, 0.8f, fade} : Color{1, 1, 1, fade};
      rect({at.x - knob / 2, at.y - knob / 2, knob, knob}, handle, white);
    } else if (auto* text = dynamic_cast<const ui::Text*>(c.get())) {
      if (text->text.empty() || text->color.a <= 0) continue;
      glyphs.clear();
      // The vertical scale alone turns the font size into pixels, so letters keep their
      // proportions when the two axes scale differently.
      float px = static_cast<float>(text->fontSize) * ui::pixelsPerUnitOf(o).y;
      font.layout(text->text, px, area, glyphs);
      use(fontAtlas, 1);
      Color k = text->color;
      for (const detail::GlyphQuad& q : glyphs) {
        auto v = [&](float x, float y, float u, float w) { batch.push_back({x, y, 0, u, w, k.r, k.g, k.b, k.a}); };
        v(q.x0, q.y0, q.u0, q.v0), v(q.x1, q.y0, q.u1, q.v0), v(q.x1, q.y1, q.u1, q.v1);
        v(q.x0, q.y0, q.u0, q.v0), v(q.x1, q.y1, q.u1, q.v1), v(q.x0, q.y1, q.u0, q.v1);
      }
    }
  }
}

void GlRenderer::State::drawCanvas(const ui::Canvas& canvas) {
  // Pre-order, as pointer input sees it; a switched-off canvas inside hides its part.
  std::vector<const GameObject*>& stack = stackStorage;
  stack.clear();
  stack.push_back(&canvas.gameObject());
  while (!stack.empty()) {
    const GameObject* o = stack.back();
    stack.pop_back();
    // The skip comes before the children are pushed, so the whole subtree of a disabled nested
    // canvas goes. The root itself was already checked in collect.
    if (o != &canvas.gameObject())
      if (const ui::Canvas* nested = o->getComponent<ui::Canvas>(); nested && !nested->enabled()) continue;
    buttonStorage.clear();
    // Gathers the buttons on the object and its ancestors, ending with the canvas itself; those
    // above the canvas do not count.
    for (const GameObject* up = o; up; up = up->parent()) {
      for (const ui::Button* b : up->getComponents<ui::Button>()) buttonStorage.push_back(b);
      if (up == &canvas.gameObject()) break;
    }
    drawObject(*o, buttonStorage);
    for (std::size_t i = o->childCount(); i-- > 0;)
      if (o->child(i).activeInHierarchy()) stack.push_back(&o->child(i));
  }
}

// Lower sortOrder goes first, ties by creation; with depth testing off, what is painted later
// covers what came before.
void GlRenderer::State::drawCanvases(Engine&, int width, int height) {
  std::stable_sort(canvases.begin(), canvases.end(), [](const ui::Canvas* a, const ui::Canvas* b) {
    if (a->sortOrder != b->sortOrder) return a->sortOrder < b->sortOrder;
    return a->gameObject().creationSerial() < b->gameObject().creationSerial();
  });
  // Canvases are laid out in the engine's screen pixels, which the viewport stretches over.
  Vec2 screen = ui::Screen::get().size();
  glViewport(0, 0, width, height);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(flat);
  setMat4(flat, "uProj", Mat4::ortho(0, screen.x, 0, screen.y, -1, 1));
  glUniform1i(glGetUniformLocation(flat, "uTex"), 0);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(flatVao);
  glBindBuffer(GL_ARRAY_BUFFER, flatVbo);
  batch.clear();
  runs.clear();
  for (const ui::Canvas* c : canvases) drawCanvas(*c);
  // Closes the last run; without this its count would stay 0 and the loop below would skip it.
  flush();
  if (batch.empty()) return;
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch.size() * sizeof(FlatVertex)), batch.data(),
               GL_STREAM_DRAW);
  GLint mode = glGetUniformLocation(flat, "uMode");
  for (const Run& r : runs) {
    // A text made only of spaces opens a run but adds no quad to it.
    if (r.count == 0) continue;
    glUniform1i(mode, r.mode);
    glBindTexture(GL_TEXTURE_2D, r.texture);
    glDrawArrays(GL_TRIANGLES, r.first, r.count);
  }
}

namespace {
// CPU time of this thread: a wait for the driver's other threads does not count.
double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
}  // namespace

// Renders into the default framebuffer without showing the result. collect must come first since
// the passes read its lists, and shadows must precede the meshes that sample them. With no camera,
// only the clear colour and the canvases appear.
void GlRenderer::draw(Engine& engine, int width, int height) {
  double began = threadSeconds();
  State& s = *s_;
  // A height of 0 would make the aspect ratio below divide by zero.
  width = std::max(width, 1);
  height = std::max(height, 1);
  Ref<Camera> camera = Camera::main();
  Vec3 eye = camera ? camera->transform().position() : Vec3{};
  s.collect(engine, eye);

  glViewport(0, 0, width, height);
  glClearColor(kSkyHorizon.r, kSkyHorizon.g, kSkyHorizon.b, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_CULL_FACE);
  if (camera) {
    Quat q = camera->transform().rotation();
    float aspect = float(width) / float(height);
    Mat4 viewProj = Mat4::perspective(camera->fieldOfView, aspect, camera->nearClip, camera->farClip) *
                    Mat4::view(eye, q);
    // The shadow map covers the ground in front of the camera, in whole texels so that
    // shadows do not shimmer as the camera moves.
    Vec3 focus = eye + q.rotate(Vec3::forward()) * (kShadowReach * 0.5f);
    float texel = 2 * kShadowReach / float(s.options.shadowMapSize);
    // The sun's view is fixed at the origin, not at the camera, so a world point keeps its
    // light-space coordinates from frame to frame and the snapping below has a steady grid. The up
    // vector must not be parallel to the sun's direction, or the cross products in lookAt vanish.
    Mat4 sunView = Mat4::lookAt({0, 0, 0}, -kTowardsSun, std::abs(kTowardsSun.y) > 0.99f ? Vec3::forward() : Vec3::up());
    Vec3 f = sunView.transformPoint(focus);
    // Rounds down to the texel grid: with a texel of 0.5, 3.7 becomes 3.5.
    f.x = std::floor(f.x / texel) * texel;
    f.y = std::floor(f.y / texel) * texel;
    // lookAt looks along -Z, so the distance ahead is -f.z; 200 to either side leaves room for
    // casters between the sun and the focus.
    Mat4 light = Mat4::ortho(f.x - kShadowReach, f.x + kShadowReach, f.y - kShadowReach, f.y + kShadowReach,
                             -f.z - 200, -f.z + 200) *
                 sunView;
    s.drawShadows(light);
    glViewport(0, 0, width, height);
    s.drawSky(viewProj, eye);
    s.drawMeshes(viewProj, light, eye, camera->farClip);
    s.drawParticles(viewProj, q);
  }
  s.drawCanvases(engine, width, height);
  glBindVertexArray(0);
  s.submitSeconds = threadSeconds() - began;
}

// Reads whichever framebuffer is bound, which draw leaves as the default one. Call it after draw
// with the same size and before the buffers are swapped, since the back buffer's contents are
// undefined after that.
Picture GlRenderer::readPixels(int width, int height) const {
  Picture p;
  p.width = std::max(width, 1);
  p.height = std::max(height, 1);
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, p.width, p.height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  // OpenGL's rows run bottom-up; pictures run top-down.
  p.rgba.resize(rows.size());
  std::size_t stride = static_cast<std::size_t>(p.width) * 4;
  // With a height of 3, row 0 goes to row 2, row 1 stays and row 2 goes to row 0.
  for (int y = 0; y < p.height; ++y)
    std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<std::size_t>(y)), stride,
                p.rgba.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<std::size_t>(p.height - 1 - y)));
  // The window's alpha is not the picture's.
  for (std::size_t i = 3; i < p.rgba.size(); i += 4) p.rgba[i] = 255;
  return p;
}

}  // namespace engine::render
