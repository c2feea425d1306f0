-- wrk request for the RPC load test: a JSON-RPC "uptime" call with the credentials from the environment.
wrk.method = "POST"
wrk.body = '{"method":"uptime","params":[],"id":1}'
wrk.headers["Content-Type"] = "application/json"
local auth = os.getenv("RPC_AUTH")
if auth and auth ~= "" then
  wrk.headers["Authorization"] = "Basic " .. auth
end
